#include "island/model/island_layout.hpp"

#include <algorithm>
#include <cmath>

namespace tesmo::island {

namespace {

constexpr double kCanvasWidth = 460;
constexpr double kCanvasHeight = 360;
// The usual cubic approximation of a quarter circle.
constexpr double kQuarter = 0.5522847498;

bool glass_form(const IslandGeometryDto& g) {
  return g.material_mode == "glass" && !g.reduce_transparency && g.native_glass_available;
}

std::uint32_t tenths(double value) {
  const double scaled = std::round(value * 10);
  return scaled <= 0 ? 0 : static_cast<std::uint32_t>(std::min(scaled, 4294967295.0));
}

}  // namespace

WindowLayout frame_rule(const NativeGeometry& native, const IslandHitBox& hit_box) {
  const IslandGeometryDto& g = native.geometry;
  const double h = std::clamp(hit_box.height, kMinHitHeight, kMaxHitHeight);
  const double w = std::clamp(hit_box.width, kMinHitWidth, kMaxHitWidth);
  WindowLayout out;
  const double narrow = g.has_notch ? 12 : 8;
  if (glass_form(g)) {
    out.side_margin = narrow;
    out.bottom_margin = 2;
  } else if (hit_box.expanded) {
    out.side_margin = 18;
    out.bottom_margin = 22;
  } else if (h > g.notch_height + 4) {
    out.side_margin = 16;
    out.bottom_margin = 14;
  } else {
    out.side_margin = narrow;
    out.bottom_margin = 2;
  }
  const double width = std::min(w + 2 * out.side_margin, kCanvasWidth);
  const double height = std::min(h + out.bottom_margin, kCanvasHeight);
  out.frame = Rect{std::round(native.center_x - width / 2), std::round(native.top_y - height), std::round(width),
                   std::round(height)};
  return out;
}

IslandHitBox first_hit_box(const IslandGeometryDto& geometry) {
  return IslandHitBox{geometry.has_notch ? std::round(geometry.notch_width + 12) : 144, geometry.notch_height, false};
}

BackdropPlan plan_backdrop(const NativeGeometry& native, const IslandHitBox& hit_box, const WindowLayout& layout) {
  const IslandGeometryDto& g = native.geometry;
  BackdropPlan plan;
  plan.wanted = g.material_mode == "glass" && !g.reduce_transparency;
  const double bounds_width = layout.frame.width;
  const double bounds_height = layout.frame.height;
  const double height = std::round(std::max(std::min(std::max(hit_box.height, 28.0), bounds_height), 28.0));
  plan.frame = Rect{0, std::round(layout.bottom_margin), std::round(bounds_width), height};
  if (hit_box.expanded) {
    plan.radius = 26;
  } else if (hit_box.height > g.notch_height + 4) {
    plan.radius = 20;
  } else if (hit_box.width > g.notch_width + 14) {
    plan.radius = 16;
  } else {
    plan.radius = 13;
  }
  plan.has_notch = g.has_notch;
  if (g.has_notch) {
    plan.shoulder = layout.side_margin;
  } else {
    plan.shoulder = 0;
    plan.radius = 22;
  }
  plan.tint_alpha = g.system_appearance == "light" ? 0.06 : 0.22;
  return plan;
}

OutlineKey outline_key(bool has_notch, double width, double height, double shoulder, double radius) {
  return OutlineKey{tenths(width), tenths(height), tenths(shoulder), tenths(radius), has_notch};
}

std::uint8_t tint_key(double alpha) {
  const double key = std::round(alpha * 100);
  return static_cast<std::uint8_t>(std::clamp(key, 0.0, 255.0));
}

std::vector<OutlineSegment> outline_path(bool has_notch, double width, double height, double shoulder,
                                         double radius) {
  using K = OutlineSegment::Kind;
  std::vector<OutlineSegment> path;
  path.reserve(10);
  auto move = [&](double x, double y) { path.push_back({K::move, x, y}); };
  auto line = [&](double x, double y) { path.push_back({K::line, x, y}); };
  auto curve = [&](double x, double y, double c1x, double c1y, double c2x, double c2y) {
    path.push_back({K::curve, x, y, c1x, c1y, c2x, c2y});
  };
  if (shoulder <= 0.5 || !has_notch) {
    const double r = std::max(std::min({radius, height / 2, width / 2}), 1.0);
    const double c = r * kQuarter;
    move(r, 0);
    line(width - r, 0);
    curve(width, r, width - r + c, 0, width, r - c);
    line(width, height - r);
    curve(width - r, height, width, height - r + c, width - r + c, height);
    line(r, height);
    curve(0, height - r, r - c, height, 0, height - r + c);
    line(0, r);
    curve(r, 0, 0, r - c, r - c, 0);
  } else {
    const double t = std::max(std::min(shoulder, width / 2 - 1), 0.0);
    const double r = std::max(std::min({radius, height - t, (width - 2 * t) / 2}), 1.0);
    const double c = r * kQuarter;
    move(0, height);
    line(width, height);
    curve(width - t, height - t, width - 0.5525 * t, height, width - t, height - 0.4475 * t);
    line(width - t, r);
    curve(width - t - r, 0, width - t, r - c, width - t - r + c, 0);
    line(t + r, 0);
    curve(t, r, t + r - c, 0, t, r - c);
    line(t, height - t);
    curve(0, height, t, height - 0.4475 * t, 0.5525 * t, height);
  }
  path.push_back({K::close});
  return path;
}

PointerPlace track_pointer(Point p, const NativeGeometry& native, const IslandHitBox& hit_box) {
  const double w = std::clamp(hit_box.width, kMinHitWidth, kMaxHitWidth);
  const double h_clamped = std::clamp(hit_box.height, kMinHitHeight, kMaxHitHeight);
  const double h = hit_box.height;
  const bool expanded = hit_box.expanded;
  const double cx = native.center_x;
  const double ty = native.top_y;
  const double nh = native.geometry.notch_height;
  PointerPlace out;
  out.inside = cx - w / 2 <= p.x && p.x <= cx + w / 2 && ty - h_clamped <= p.y && p.y <= ty;
  if (!out.inside && !expanded && h > nh + 4) {
    out.inside = p.y <= ty - nh && std::abs(p.x - cx) <= 218 && p.y >= ty - 286;
  }
  out.yielding = !out.inside && !expanded && ty - std::max(nh, 32.0) - 4 <= p.y && p.y <= ty + 2;
  return out;
}

Rect hit_rect(const NativeGeometry& native, const IslandHitBox& hit_box) {
  const double w = std::clamp(hit_box.width, kMinHitWidth, kMaxHitWidth);
  const double h = std::clamp(hit_box.height, kMinHitHeight, kMaxHitHeight);
  return Rect{native.center_x - w / 2, native.top_y - h, w, h};
}

std::chrono::milliseconds watcher_period(bool has_controller, bool enabled, bool pointer_flag_set, bool expanded) {
  if (!has_controller) return kWatchNormal;
  if (!enabled) return kWatchOff;
  if (pointer_flag_set || expanded) return kWatchNear;
  return kWatchNormal;
}

}  // namespace tesmo::island
