// Build-time tool: draws the default window icon (the tray's idle face at 512 × 512) and writes its raw RGBA
// pixels as one byte array, so the program carries the image and draws nothing at start-up.
//
//   generate_window_icon <output .cpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>

#include "manifest/window_icon.hpp"
#include "shell/tray/tray_icons.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: generate_window_icon <output .cpp>\n";
    return 2;
  }
  const auto pixels = tesmo::tray_icons::face_image_rgba(tesmo::manifest::kWindowIconSize, false);
  if (pixels.size() != tesmo::manifest::kWindowIconBytes) {
    std::cerr << "generate_window_icon: the drawing has " << pixels.size() << " bytes, not "
              << tesmo::manifest::kWindowIconBytes << "\n";
    return 1;
  }
  std::ostringstream out;
  out << "// Generated at build time by app/manifest/generator/generate_window_icon.cpp. Do not edit.\n"
         "#include \"manifest/window_icon.hpp\"\n\n"
         "namespace tesmo::manifest::generated {\n"
         "alignas(16) const std::uint8_t kWindowIconPixels[kWindowIconBytes] = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % 32 == 0) out << "\n";
    out << static_cast<unsigned>(pixels[i]) << ',';
  }
  out << "\n};\n}  // namespace tesmo::manifest::generated\n";

  const fs::path output = argv[1];
  const std::string text = out.str();
  // An unchanged drawing is not rewritten, so the array is not recompiled.
  if (std::ifstream existing(output, std::ios::binary); existing) {
    const std::string old((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
    if (old == text) return 0;
  }
  // Write beside, then rename, so an interrupted build never leaves half an image.
  fs::path temp = output;
  temp += ".tmp";
  {
    std::ofstream file(temp, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file) {
      std::cerr << "generate_window_icon: cannot write " << temp << "\n";
      return 1;
    }
  }
  std::error_code error;
  fs::rename(temp, output, error);
  if (error) {
    std::cerr << "generate_window_icon: cannot rename " << temp << ": " << error.message() << "\n";
    return 1;
  }
  return 0;
}
