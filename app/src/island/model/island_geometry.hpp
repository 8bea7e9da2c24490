#pragma once
// Where the island sits and how large it may grow, computed from a description of the screens and of the
// system's display options that the platform layer reads (on Linux: the monitors' geometry and work areas,
// converted to the bottom-left, y-up space used here; Linux screens have no camera housing, so they always
// float). The rule itself is pure, so every placement is tested on synthetic screens.
//
// Coordinates are global screen points, origin at the bottom-left of the primary screen, y growing upwards.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesmo::island {

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

struct Point {
  double x = 0;
  double y = 0;
};

// One screen as the platform reports it.
struct ScreenInfo {
  std::uint32_t display_id = 0;  // 0: the screen has no display number
  bool built_in = false;
  bool mirrored = false;
  Rect frame;
  Rect visible_frame;
  double safe_area_top = 0;  // the camera housing's inset; 0 where there is none
  Rect auxiliary_top_left;   // the menu-bar strips beside the housing; empty where there is none
  Rect auxiliary_top_right;
};

// Presentation option bits that decide visibility and placement.
inline constexpr std::uint64_t kAutoHideMenuBar = 4;
inline constexpr std::uint64_t kHideMenuBar = 8;
inline constexpr std::uint64_t kFullScreen = 1024;

struct SystemDisplay {
  std::vector<ScreenInfo> screens;                // in the system's order
  std::optional<std::size_t> main_screen;         // index into screens
  std::optional<Point> pointer;                   // where the pointer is, when known
  std::uint64_t presentation_options = 0;         // the bits above
  bool dark_appearance = false;
  bool reduce_transparency = false;
  bool reduce_motion = false;
  bool increase_contrast = false;
  bool native_glass_available = false;
};

// What the island's page gets: every member always written, in this order.
struct IslandGeometryDto {
  bool visible = false;
  bool has_notch = false;
  std::string placement = "floating";  // "notch" or "floating"
  double notch_width = 0;
  double notch_height = 34;
  double canvas_width = 460;
  double canvas_height = 360;
  double max_wing_width = 120;
  double screen_width = 1440;
  std::string system_appearance = "dark";
  bool reduce_transparency = false;
  bool reduce_motion = false;
  bool increase_contrast = false;
  std::string material_mode = "obsidian";
  bool native_glass_available = false;

  bool operator==(const IslandGeometryDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const IslandGeometryDto& geometry);

// The geometry and where the island's window goes: its top edge and its vertical centre line.
struct NativeGeometry {
  IslandGeometryDto geometry;
  double top_y = 0;
  double center_x = 0;

  bool operator==(const NativeGeometry&) const = default;
};

// The screen under the pointer (left and bottom edges inside, right and top edges outside), else the main one.
std::optional<std::size_t> pointer_screen(const SystemDisplay& display);

// Absent when no screen can be found. `rest_running`: a Rest Space break runs (the island then hides);
// `material` is echoed as "materialMode".
std::optional<NativeGeometry> compute_geometry(const SystemDisplay& display, bool rest_running,
                                               const std::string& material);

// The fixed record used when no screen can be read.
IslandGeometryDto fallback_geometry(const std::string& material);

}  // namespace tesmo::island
