#pragma once
// How the island's window follows its geometry and the content size its page asked for: the window frame and
// its two margins, the backdrop along the island's outline (a rounded body, with concave shoulders beside a
// camera housing) and what the pointer is doing relative to the island. Pure, so that every rule is tested on
// numbers; the pass of island_sync applies them to the window.

#include <chrono>
#include <cstdint>
#include <vector>

#include "island/model/island_geometry.hpp"
#include "ports/island_window.hpp"

namespace tesmo::island {

// The size of the island's content as its page last asked for it.
struct IslandHitBox {
  double width = 196;
  double height = 32;
  bool expanded = false;
  bool operator==(const IslandHitBox&) const = default;
};

inline constexpr double kMinHitWidth = 140;
inline constexpr double kMaxHitWidth = 436;
inline constexpr double kMinHitHeight = 28;
inline constexpr double kMaxHitHeight = 336;

// The window's frame (bottom-left origin, y up) and the room left around the content.
struct WindowLayout {
  Rect frame;
  double side_margin = 0;
  double bottom_margin = 0;
  bool operator==(const WindowLayout&) const = default;
};

// The frame hangs from the island's top edge, centred on its centre line, as large as the content plus margins
// that depend on the material and the form, never larger than the canvas; whole points, halves away from zero.
WindowLayout frame_rule(const NativeGeometry& native, const IslandHitBox& hit_box);

// The first content size of a new window: as wide as the housing plus 12 (144 when floating), as tall as the
// menu-bar strip, collapsed.
IslandHitBox first_hit_box(const IslandGeometryDto& geometry);

// The backdrop behind the page for a window of `content` size (the frame's width and height).
struct BackdropPlan {
  bool wanted = false;  // the glass material without reduced transparency
  Rect frame;           // inside the window, bottom-left origin
  bool has_notch = false;
  double shoulder = 0;
  double radius = 0;
  double tint_alpha = 0.22;
};
BackdropPlan plan_backdrop(const NativeGeometry& native, const IslandHitBox& hit_box, const WindowLayout& layout);

// The outline is rebuilt only when this key changes: sizes in tenths of a point, and the form.
struct OutlineKey {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t shoulder = 0;
  std::uint32_t radius = 0;
  bool has_notch = false;
  bool operator==(const OutlineKey&) const = default;
};
OutlineKey outline_key(bool has_notch, double width, double height, double shoulder, double radius);
// The tint is set again only when its hundredths change.
std::uint8_t tint_key(double alpha);

// The island's outline in the backdrop's space (origin bottom-left, y up): a rounded rectangle, or beside a
// housing a top edge across the full width with a concave shoulder on each side leading down into a body with
// round bottom corners.
std::vector<OutlineSegment> outline_path(bool has_notch, double width, double height, double shoulder,
                                         double radius);

// Where the pointer is relative to the island: over it (for a collapsed island that shows content below the
// housing, within a band 436 wide reaching 286 below the top edge), or in the menu-bar strip beside it.
struct PointerPlace {
  bool inside = false;
  bool yielding = false;
  bool operator==(const PointerPlace&) const = default;
};
PointerPlace track_pointer(Point pointer, const NativeGeometry& native, const IslandHitBox& hit_box);
// The rectangle of the first test of track_pointer (the clamped hit box hanging from the island's top edge), in
// the screens' space.
Rect hit_rect(const NativeGeometry& native, const IslandHitBox& hit_box);

// How long the watcher sleeps: 40 ms while the pointer is on or near the island or it is expanded, 110 ms
// otherwise (or with no controller), 250 ms while the island is switched off.
inline constexpr std::chrono::milliseconds kWatchNear{40};
inline constexpr std::chrono::milliseconds kWatchNormal{110};
inline constexpr std::chrono::milliseconds kWatchOff{250};
std::chrono::milliseconds watcher_period(bool has_controller, bool enabled, bool pointer_flag_set, bool expanded);

}  // namespace tesmo::island
