#pragma once
// The default window icon: Tesmo's face at 512 × 512 pixels, straight (not premultiplied) 8-bit RGBA, rows from
// the top. The build draws it with the tray's own drawing and stores the raw pixels in the program, so it is used
// as it stands: nothing is drawn or decoded at start-up.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tesmo::manifest {

inline constexpr int kWindowIconSize = 512;
inline constexpr std::size_t kWindowIconBytes = std::size_t{kWindowIconSize} * kWindowIconSize * 4;

// The stored pixels, for windows that set no icon of their own. Valid for the life of the process.
std::span<const std::uint8_t, kWindowIconBytes> window_icon_rgba();

namespace generated {
// Written at build time by app/manifest/generator/generate_window_icon.cpp; read through window_icon_rgba().
extern const std::uint8_t kWindowIconPixels[kWindowIconBytes];
}  // namespace generated

}  // namespace tesmo::manifest
