#include "island/model/island_geometry.hpp"

#include <algorithm>
#include <cmath>

namespace tesmo::island {

namespace {

constexpr double kCanvasWidth = 460;
constexpr double kCanvasHeight = 360;

bool contains(const Rect& frame, Point p) {
  return p.x >= frame.x && p.x < frame.x + frame.width && p.y >= frame.y && p.y < frame.y + frame.height;
}

// A screen without a display number counts as external and unmirrored.
bool built_in(const ScreenInfo& screen) { return screen.display_id != 0 && screen.built_in; }
bool mirrored(const ScreenInfo& screen) { return screen.display_id != 0 && screen.mirrored; }

}  // namespace

void to_json(nlohmann::ordered_json& out, const IslandGeometryDto& g) {
  out = nlohmann::ordered_json::object();
  out["visible"] = g.visible;
  out["hasNotch"] = g.has_notch;
  out["placement"] = g.placement;
  out["notchWidth"] = g.notch_width;
  out["notchHeight"] = g.notch_height;
  out["canvasWidth"] = g.canvas_width;
  out["canvasHeight"] = g.canvas_height;
  out["maxWingWidth"] = g.max_wing_width;
  out["screenWidth"] = g.screen_width;
  out["systemAppearance"] = g.system_appearance;
  out["reduceTransparency"] = g.reduce_transparency;
  out["reduceMotion"] = g.reduce_motion;
  out["increaseContrast"] = g.increase_contrast;
  out["materialMode"] = g.material_mode;
  out["nativeGlassAvailable"] = g.native_glass_available;
}

std::optional<std::size_t> pointer_screen(const SystemDisplay& display) {
  if (display.pointer) {
    for (std::size_t i = 0; i < display.screens.size(); ++i) {
      if (contains(display.screens[i].frame, *display.pointer)) return i;
    }
  }
  if (display.main_screen && *display.main_screen < display.screens.size()) return display.main_screen;
  return std::nullopt;
}

std::optional<NativeGeometry> compute_geometry(const SystemDisplay& display, bool rest_running,
                                               const std::string& material) {
  const std::uint64_t options = display.presentation_options;
  NativeGeometry out;
  IslandGeometryDto& g = out.geometry;
  g.visible = (options & (kFullScreen | kHideMenuBar)) == 0 && !rest_running;

  // A built-in, unmirrored screen with a camera housing wins wherever the pointer is.
  std::optional<std::size_t> chosen;
  for (std::size_t i = 0; i < display.screens.size(); ++i) {
    const ScreenInfo& s = display.screens[i];
    if (s.display_id != 0 && s.built_in && !s.mirrored && s.safe_area_top > 0) {
      chosen = i;
      break;
    }
  }
  if (!chosen) chosen = pointer_screen(display);
  if (!chosen) return std::nullopt;
  const ScreenInfo& screen = display.screens[*chosen];
  const Rect& left = screen.auxiliary_top_left;
  const Rect& right = screen.auxiliary_top_right;

  const bool notch = screen.safe_area_top >= 20 && built_in(screen) && !mirrored(screen) &&
                     (options & kAutoHideMenuBar) == 0 && left.width > 0 && right.width > 0;

  g.system_appearance = display.dark_appearance ? "dark" : "light";
  g.reduce_transparency = display.reduce_transparency;
  g.reduce_motion = display.reduce_motion;
  g.increase_contrast = display.increase_contrast;
  g.native_glass_available = display.native_glass_available;
  g.material_mode = material;
  g.canvas_width = kCanvasWidth;
  g.canvas_height = kCanvasHeight;

  if (notch) {
    const double left_edge = std::ceil(left.x + left.width);
    const double right_edge = std::floor(right.x);
    g.placement = "notch";
    g.has_notch = true;
    g.notch_width = std::clamp(right_edge - left_edge, 140.0, 260.0);
    g.notch_height = std::clamp(screen.safe_area_top, 24.0, 44.0);
    g.max_wing_width = std::min(std::max(std::min(left.width, right.width) - 230.0, 52.0),
                                (kCanvasWidth - g.notch_width) * 0.5 - 18.0);
    out.center_x = (left_edge + right_edge) * 0.5;
    out.top_y = screen.frame.y + screen.frame.height;
    g.screen_width = screen.frame.width;
  } else {
    const Rect& visible = screen.visible_frame;
    g.placement = "floating";
    g.has_notch = false;
    g.notch_width = 0;
    g.notch_height = 34;
    g.max_wing_width = 120;
    out.center_x = visible.x + visible.width / 2;
    out.top_y = std::min(visible.y + visible.height, screen.frame.y + screen.frame.height - 32) - 6;
    g.screen_width = visible.width;
  }
  return out;
}

IslandGeometryDto fallback_geometry(const std::string& material) {
  IslandGeometryDto g;
  g.material_mode = material;
  return g;
}

}  // namespace tesmo::island
