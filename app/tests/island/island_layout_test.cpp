// The island window's rules on numbers: the frame and its margins by form, clamps and rounding; the backdrop's
// radius, shoulder, tint and keys; the outline's points; where the pointer counts as over the island or in the
// menu-bar strip; and the watcher's period.
#include "island/model/island_layout.hpp"

#include <gtest/gtest.h>

namespace tesmo::island {
namespace {

NativeGeometry floating(double center_x = 720, double top_y = 869) {
  NativeGeometry n;
  n.geometry.placement = "floating";
  n.geometry.notch_height = 34;
  n.center_x = center_x;
  n.top_y = top_y;
  return n;
}

NativeGeometry notch(double notch_width = 200, double notch_height = 32) {
  NativeGeometry n;
  n.geometry.placement = "notch";
  n.geometry.has_notch = true;
  n.geometry.notch_width = notch_width;
  n.geometry.notch_height = notch_height;
  n.center_x = 756;
  n.top_y = 982;
  return n;
}

NativeGeometry with_material(NativeGeometry n, std::string material, bool native_glass = false,
                             bool reduce_transparency = false) {
  n.geometry.material_mode = std::move(material);
  n.geometry.native_glass_available = native_glass;
  n.geometry.reduce_transparency = reduce_transparency;
  return n;
}

TEST(IslandLayout, TheFrameHangsFromTheTopEdgeWithTheMarginsOfItsForm) {
  struct Case {
    const char* name;
    NativeGeometry native;
    IslandHitBox box;
    WindowLayout expected;
  };
  const Case cases[] = {
      {"floating, collapsed", floating(), {196, 32, false}, {{614, 835, 212, 34}, 8, 2}},
      {"notch, collapsed", notch(), {212, 32, false}, {{638, 948, 236, 34}, 12, 2}},
      {"taller than the strip", floating(), {300, 80, false}, {{554, 775, 332, 94}, 16, 14}},
      {"expanded", floating(), {360, 200, true}, {{522, 647, 396, 222}, 18, 22}},
      {"expanded, clamped to the canvas", floating(), {500, 500, true}, {{490, 511, 460, 358}, 18, 22}},
      {"below the smallest size", floating(), {100, 20, false}, {{642, 839, 156, 30}, 8, 2}},
      {"glass where the system has the glass view", with_material(floating(), "glass", true), {360, 200, true},
       {{532, 667, 376, 202}, 8, 2}},
      {"glass without the glass view takes the plain margins", with_material(notch(), "glass"), {360, 200, true},
       {{558, 760, 396, 222}, 18, 22}},
      {"glass with reduced transparency", with_material(notch(), "glass", true, true), {212, 60, false},
       {{634, 908, 244, 74}, 16, 14}},
      {"halves round away from zero", floating(700.5, 869.5), {196, 32, false}, {{595, 836, 212, 34}, 8, 2}},
      {"negative halves too", floating(-0.5, 869), {196, 32, false}, {{-107, 835, 212, 34}, 8, 2}},
  };
  for (const Case& c : cases) EXPECT_EQ(frame_rule(c.native, c.box), c.expected) << c.name;
}

TEST(IslandLayout, TheFirstContentSizeFollowsTheHousingOrFloats) {
  EXPECT_EQ(first_hit_box(notch(201.4).geometry), (IslandHitBox{213, 32, false}));
  EXPECT_EQ(first_hit_box(floating().geometry), (IslandHitBox{144, 34, false}));
}

TEST(IslandLayout, TheBackdropsRadiusShoulderAndTintFollowTheForm) {
  struct Case {
    const char* name;
    NativeGeometry native;
    IslandHitBox box;
    bool wanted;
    double shoulder, radius, height;
  };
  const Case cases[] = {
      {"floating: a rounded rectangle of 22", with_material(floating(), "glass"), {196, 32, false}, true, 0, 22, 32},
      {"notch, no wider than the housing + 14", with_material(notch(), "glass", true), {214, 32, false}, true, 12, 13,
       32},
      {"notch, wider", with_material(notch(), "glass", true), {215, 32, false}, true, 12, 16, 32},
      {"notch, taller than the strip", with_material(notch(), "glass"), {215, 60, false}, true, 16, 20, 60},
      {"notch, expanded", with_material(notch(), "glass"), {300, 200, true}, true, 18, 26, 200},
      {"obsidian: the page draws", notch(), {215, 32, false}, false, 12, 16, 32},
      {"reduced transparency", with_material(notch(), "glass", false, true), {215, 32, false}, false, 12, 16, 32},
      {"never below 28", floating(), {196, 20, false}, false, 0, 22, 28},
  };
  for (const Case& c : cases) {
    const WindowLayout layout = frame_rule(c.native, c.box);
    const BackdropPlan plan = plan_backdrop(c.native, c.box, layout);
    EXPECT_EQ(plan.wanted, c.wanted) << c.name;
    EXPECT_EQ(plan.shoulder, c.shoulder) << c.name;
    EXPECT_EQ(plan.radius, c.radius) << c.name;
    EXPECT_EQ(plan.frame, (Rect{0, layout.bottom_margin, layout.frame.width, c.height})) << c.name;
  }
  NativeGeometry light = floating();
  light.geometry.system_appearance = "light";
  EXPECT_EQ(tint_key(plan_backdrop(light, {}, frame_rule(light, {})).tint_alpha), 6);
  EXPECT_EQ(tint_key(plan_backdrop(floating(), {}, frame_rule(floating(), {})).tint_alpha), 22);
  // Keys in tenths: a change below a twentieth of a point keeps the outline.
  EXPECT_EQ(outline_key(true, 236, 32, 12, 13), outline_key(true, 236.04, 32, 12, 13));
  EXPECT_NE(outline_key(true, 236, 32, 12, 13), outline_key(true, 236.06, 32, 12, 13));
  EXPECT_NE(outline_key(true, 236, 32, 12, 13), outline_key(false, 236, 32, 12, 13));
}

TEST(IslandLayout, TheOutlineIsARoundedBodyWithConcaveShouldersBesideTheHousing) {
  using K = OutlineSegment::Kind;
  // Floating: the radius is held to half the height.
  auto rect = outline_path(false, 212, 32, 0, 22);
  ASSERT_EQ(rect.size(), 10u);
  EXPECT_EQ(rect[0].kind, K::move);
  EXPECT_DOUBLE_EQ(rect[0].x, 16);
  EXPECT_DOUBLE_EQ(rect[0].y, 0);
  EXPECT_DOUBLE_EQ(rect[1].x, 196);
  EXPECT_EQ(rect[2].kind, K::curve);
  EXPECT_DOUBLE_EQ(rect[2].x, 212);
  EXPECT_DOUBLE_EQ(rect[2].y, 16);
  EXPECT_NEAR(rect[2].c1x, 196 + 16 * 0.5522847498, 1e-9);
  EXPECT_NEAR(rect[2].c2y, 16 - 16 * 0.5522847498, 1e-9);
  EXPECT_EQ(rect.back().kind, K::close);
  // A shoulder of half a point or less is no shoulder.
  EXPECT_DOUBLE_EQ(outline_path(true, 212, 32, 0.5, 13)[0].x, 13);

  // Beside a housing: the top edge spans the width, the shoulders curve in by t, the body's corners are round.
  auto ears = outline_path(true, 236, 32, 12, 13);
  ASSERT_EQ(ears.size(), 10u);
  EXPECT_DOUBLE_EQ(ears[0].x, 0);
  EXPECT_DOUBLE_EQ(ears[0].y, 32);
  EXPECT_DOUBLE_EQ(ears[1].x, 236);
  EXPECT_DOUBLE_EQ(ears[2].x, 224);
  EXPECT_DOUBLE_EQ(ears[2].y, 20);
  EXPECT_DOUBLE_EQ(ears[2].c1x, 236 - 0.5525 * 12);
  EXPECT_DOUBLE_EQ(ears[2].c2y, 32 - 0.4475 * 12);
  EXPECT_DOUBLE_EQ(ears[3].x, 224);
  EXPECT_DOUBLE_EQ(ears[3].y, 13);
  EXPECT_DOUBLE_EQ(ears[4].x, 211);
  EXPECT_DOUBLE_EQ(ears[4].y, 0);
  EXPECT_DOUBLE_EQ(ears[5].x, 25);
  EXPECT_DOUBLE_EQ(ears[8].x, 0);
  EXPECT_DOUBLE_EQ(ears[8].y, 32);
  // The radius never exceeds what is left below the shoulders.
  auto low = outline_path(true, 236, 30, 12, 26);
  EXPECT_DOUBLE_EQ(low[3].y, 18);
}

TEST(IslandLayout, ThePointerIsOverTheIslandInItsBandOrInTheStripBesideIt) {
  // A collapsed island 80 tall beside a 32-point housing, its top edge at 982, centred at 756.
  const NativeGeometry n = notch(200, 32);
  const IslandHitBox tall{200, 80, false};
  struct Case {
    const char* name;
    IslandHitBox box;
    Point p;
    PointerPlace expected;
  };
  const Case cases[] = {
      {"on the island", tall, {756, 950}, {true, false}},
      {"200 below and 200 aside: in the band", tall, {956, 782}, {true, false}},
      {"300 below: out", tall, {756, 682}, {false, false}},
      {"220 aside: out", tall, {976, 782}, {false, false}},
      {"in the strip beside the housing, not under it", tall, {300, 981}, {false, true}},
      {"at the top edge, two above", tall, {300, 984}, {false, true}},
      {"three above", tall, {300, 985}, {false, false}},
      {"the strip's lower end", tall, {300, 982 - 36}, {false, true}},
      {"below it", tall, {300, 982 - 37}, {false, false}},
      {"a short island has no band", {200, 32, false}, {956, 782}, {false, false}},
      {"the edges of the island count", {200, 32, false}, {856, 950}, {true, false}},
      {"expanded: no band and no yielding", {300, 200, true}, {300, 981}, {false, false}},
      {"expanded: over it", {300, 200, true}, {756, 800}, {true, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(track_pointer(c.p, n, c.box), c.expected) << c.name;
}

TEST(IslandLayout, TheWatcherSleepsByWhatThePointerAndTheSwitchSay) {
  using std::chrono::milliseconds;
  EXPECT_EQ(watcher_period(false, true, true, true), milliseconds(110));
  EXPECT_EQ(watcher_period(true, false, true, true), milliseconds(250));
  EXPECT_EQ(watcher_period(true, true, true, false), milliseconds(40));
  EXPECT_EQ(watcher_period(true, true, false, true), milliseconds(40));
  EXPECT_EQ(watcher_period(true, true, false, false), milliseconds(110));
}

}  // namespace
}  // namespace tesmo::island
