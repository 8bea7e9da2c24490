#include "shell/tray/tray_icons.hpp"

#include <cmath>

#include "shell/tray/png_encode.hpp"

namespace tesmo::tray_icons {

Canvas::Canvas() : pixels_(static_cast<std::size_t>(kMenuIconSize * kMenuIconSize * 4), 0) {}

void Canvas::set(int x, int y) {
  if (x < 0 || y < 0 || x >= kMenuIconSize || y >= kMenuIconSize) return;
  const std::size_t at = static_cast<std::size_t>((y * kMenuIconSize + x) * 4);
  for (std::size_t i = 0; i < 4; ++i) pixels_[at + i] = kInk[i];
}

void Canvas::row(int y, int x0, int x1) {
  for (int x = x0; x <= x1; ++x) set(x, y);
}

void Canvas::column(int x, int y0, int y1) {
  for (int y = y0; y <= y1; ++y) set(x, y);
}

void Canvas::circle(float cy, float r) {
  for (int y = 0; y < kMenuIconSize; ++y) {
    for (int x = 0; x < kMenuIconSize; ++x) {
      const float dx = static_cast<float>(x) - 7.5f, dy = static_cast<float>(y) - cy;
      if (std::fabs(std::sqrt(dx * dx + dy * dy) - r) <= 0.65f) set(x, y);
    }
  }
}

bool Canvas::inked(int x, int y) const {
  if (x < 0 || y < 0 || x >= kMenuIconSize || y >= kMenuIconSize) return false;
  return pixels_[static_cast<std::size_t>((y * kMenuIconSize + x) * 4 + 3)] != 0;
}

std::vector<std::uint8_t> Canvas::png() const { return encode_png_rgba(kMenuIconSize, kMenuIconSize, pixels_); }

Canvas icon_plus() {
  Canvas c;
  for (int y : {7, 8}) c.row(y, 3, 12);
  for (int x : {7, 8}) c.column(x, 3, 12);
  return c;
}

Canvas icon_window() {
  Canvas c;
  for (int y : {3, 6, 12}) c.row(y, 2, 13);
  for (int x : {2, 13}) c.column(x, 3, 12);
  c.set(4, 4);
  c.set(6, 4);
  return c;
}

Canvas icon_gear() {
  Canvas c;
  c.circle(7.5f, 3.0f);
  for (int x : {7, 8}) {
    c.column(x, 1, 3);
    c.column(x, 12, 14);
  }
  for (int y : {7, 8}) {
    c.row(y, 1, 3);
    c.row(y, 12, 14);
  }
  return c;
}

Canvas icon_diagnostics() {
  Canvas c;
  c.row(8, 1, 4);
  c.set(5, 7);
  c.set(6, 5);
  c.set(6, 6);
  c.set(7, 4);
  c.set(8, 6);
  c.set(8, 7);
  c.set(9, 9);
  c.set(9, 10);
  c.set(10, 11);
  c.set(11, 9);
  c.row(8, 12, 14);
  return c;
}

Canvas icon_update() {
  Canvas c;
  c.circle(7.5f, 4.6f);
  c.column(11, 2, 6);
  c.row(5, 9, 13);
  return c;
}

Canvas icon_info() {
  Canvas c;
  c.circle(7.5f, 5.5f);
  for (int x : {7, 8}) {
    c.set(x, 4);
    c.column(x, 7, 11);
  }
  return c;
}

Canvas icon_quit() {
  Canvas c;
  c.circle(8.0f, 4.8f);
  for (int x : {7, 8}) c.column(x, 2, 7);
  return c;
}

namespace {

// The face: a round head with two small ears; the eyes are cut out of it. Drawn with 4 × 4 samples a pixel for
// the anti-aliased edge.
bool in_ellipse(double x, double y, double cx, double cy, double rx, double ry) {
  const double dx = (x - cx) / rx, dy = (y - cy) / ry;
  return dx * dx + dy * dy <= 1.0;
}

bool in_face(double x, double y, bool active) {
  const bool head = in_ellipse(x, y, 22.0, 24.5, 17.0, 15.5);
  const bool ear = in_ellipse(x, y, 10.5, 10.5, 5.0, 5.0) || in_ellipse(x, y, 33.5, 10.5, 5.0, 5.0);
  if (!head && !ear) return false;
  const bool eye = active ? (in_ellipse(x, y, 15.0, 23.0, 4.0, 4.0) || in_ellipse(x, y, 29.0, 23.0, 4.0, 4.0))
                          : (in_ellipse(x, y, 15.0, 23.0, 1.8, 4.2) || in_ellipse(x, y, 29.0, 23.0, 1.8, 4.2));
  return !eye;
}

}  // namespace

// The face is laid out on the tray's 44-point grid; a larger image samples the same shapes, scaled.
std::vector<std::uint8_t> face_image_rgba(int size, bool active) {
  constexpr int kSamples = 4;
  const double unit = static_cast<double>(kTrayImageSize) / size;
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      int covered = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = (px + (sx + 0.5) / kSamples) * unit, y = (py + (sy + 0.5) / kSamples) * unit;
          if (in_face(x, y, active)) ++covered;
        }
      }
      out[(static_cast<std::size_t>(py) * static_cast<std::size_t>(size) + static_cast<std::size_t>(px)) * 4 + 3] =
          static_cast<std::uint8_t>(covered * 255 / (kSamples * kSamples));
    }
  }
  return out;
}

std::vector<std::uint8_t> idle_image_rgba() { return face_image_rgba(kTrayImageSize, false); }
std::vector<std::uint8_t> active_image_rgba() { return face_image_rgba(kTrayImageSize, true); }

const std::vector<std::uint8_t>& idle_image_png() {
  static const std::vector<std::uint8_t> png = encode_png_rgba(kTrayImageSize, kTrayImageSize, idle_image_rgba());
  return png;
}

const std::vector<std::uint8_t>& active_image_png() {
  static const std::vector<std::uint8_t> png = encode_png_rgba(kTrayImageSize, kTrayImageSize, active_image_rgba());
  return png;
}

}  // namespace tesmo::tray_icons
