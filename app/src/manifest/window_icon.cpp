#include "manifest/window_icon.hpp"

namespace tesmo::manifest {

std::span<const std::uint8_t, kWindowIconBytes> window_icon_rgba() {
  return std::span<const std::uint8_t, kWindowIconBytes>(generated::kWindowIconPixels, kWindowIconBytes);
}

}  // namespace tesmo::manifest
