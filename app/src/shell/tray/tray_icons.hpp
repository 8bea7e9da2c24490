#pragma once
// The tray's pictures: the 16 × 16 menu icons, drawn pixel by pixel in one ink colour, and the two 44 × 44
// template images of the icon itself (the idle and the active face, which differ only in the eyes).

#include <array>
#include <cstdint>
#include <vector>

namespace tesmo::tray_icons {

inline constexpr int kMenuIconSize = 16;
inline constexpr std::array<std::uint8_t, 4> kInk = {0x14, 0x14, 0x14, 0xEB};

// A 16 × 16 straight RGBA image, 4 bytes a pixel, rows from the top; every pixel starts transparent.
// Coordinates are (column, row), 0..15 from the top-left; ranges include both ends.
class Canvas {
 public:
  Canvas();

  void set(int x, int y);
  // Row y over columns x0..x1.
  void row(int y, int x0, int x1);
  // Column x over rows y0..y1.
  void column(int x, int y0, int y1);
  // A ring one pixel wide around (7.5, cy): pixel (x, y) is set when |distance − r| ≤ 0.65 (32-bit float).
  void circle(float cy, float r);

  const std::vector<std::uint8_t>& rgba() const { return pixels_; }
  bool inked(int x, int y) const;
  // The image as a PNG file.
  std::vector<std::uint8_t> png() const;

 private:
  std::vector<std::uint8_t> pixels_;
};

Canvas icon_plus();
Canvas icon_window();
Canvas icon_gear();
Canvas icon_diagnostics();
Canvas icon_update();
Canvas icon_info();
Canvas icon_quit();

inline constexpr int kTrayImageSize = 44;

// The 44 × 44 RGBA pixels of the tray images: pure black with an alpha value (anti-aliased edges).
std::vector<std::uint8_t> idle_image_rgba();
std::vector<std::uint8_t> active_image_rgba();
// The face at any size (size × size RGBA, same colours): the default window icon is the idle face at 512.
std::vector<std::uint8_t> face_image_rgba(int size, bool active);
// The same as PNG files (built once, kept for the life of the process).
const std::vector<std::uint8_t>& idle_image_png();
const std::vector<std::uint8_t>& active_image_png();

}  // namespace tesmo::tray_icons
