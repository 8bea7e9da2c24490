// Island placement on synthetic screens: the camera-housing path a built-in display takes, the floating path of
// every other screen (all of Linux's), visibility, and the record's JSON form.
#include "island/model/island_geometry.hpp"

#include <gtest/gtest.h>

namespace tesmo::island {
namespace {

// A 1512 × 982 built-in display with a housing between two menu-bar strips; the strips' widths are given.
ScreenInfo built_in_with_housing(double safe_top = 32, double left_width = 656, double right_width = 656) {
  ScreenInfo s;
  s.display_id = 1;
  s.built_in = true;
  s.frame = {0, 0, 1512, 982};
  s.visible_frame = {0, 0, 1512, 950};
  s.safe_area_top = safe_top;
  s.auxiliary_top_left = {0, 950, left_width, 32};
  s.auxiliary_top_right = {1512 - right_width, 950, right_width, 32};
  return s;
}

ScreenInfo external(Rect frame, std::uint32_t id = 2) {
  ScreenInfo s;
  s.display_id = id;
  s.frame = frame;
  s.visible_frame = {frame.x, frame.y, frame.width, frame.height - 24};
  return s;
}

SystemDisplay with(std::vector<ScreenInfo> screens, std::optional<std::size_t> main = 0) {
  SystemDisplay d;
  d.screens = std::move(screens);
  d.main_screen = main;
  return d;
}

TEST(IslandGeometry, TheHousingPathMeasuresTheNotchAndClampsItsParts) {
  struct Case {
    const char* name;
    double safe_top;
    double left_width;
    double right_width;
    const char* placement;
    double notch_width;
    double notch_height;
    double max_wing;
  };
  const Case cases[] = {
      // 1512 − 656 − 656 = 200 between the strips.
      {"housing, menu bar shown", 32, 656, 656, "notch", 200, 32, 112},
      {"inset just below 20 floats", 19.5, 656, 656, "floating", 0, 34, 120},
      {"a tall inset is clamped", 50, 656, 656, "notch", 200, 44, 112},
      {"a low inset is raised", 22, 656, 656, "notch", 200, 24, 112},
      {"narrow strips: the wing follows them", 32, 300, 320, "notch", 260, 32, 70},
      {"a wide housing is clamped to 260", 32, 500, 500, "notch", 260, 32, 82},
      {"no right strip floats", 32, 656, 0, "floating", 0, 34, 120},
  };
  for (const Case& c : cases) {
    auto native = compute_geometry(with({built_in_with_housing(c.safe_top, c.left_width, c.right_width)}), false,
                                   "glass");
    ASSERT_TRUE(native.has_value()) << c.name;
    const IslandGeometryDto& g = native->geometry;
    EXPECT_EQ(g.placement, c.placement) << c.name;
    EXPECT_EQ(g.has_notch, std::string(c.placement) == "notch") << c.name;
    EXPECT_DOUBLE_EQ(g.notch_width, c.notch_width) << c.name;
    EXPECT_DOUBLE_EQ(g.notch_height, c.notch_height) << c.name;
    EXPECT_DOUBLE_EQ(g.max_wing_width, c.max_wing) << c.name;
    EXPECT_EQ(g.material_mode, "glass");
  }
}

TEST(IslandGeometry, TheWingIsTheSmallerOfTheStripsRuleAndTheCanvasRule) {
  // Strips of 300 and 320 around a 200-point housing: min(max(300 − 230, 52), (460 − 200) / 2 − 18) = 70.
  ScreenInfo s = built_in_with_housing();
  s.frame = {0, 0, 820, 982};
  s.auxiliary_top_left = {0, 950, 300, 32};
  s.auxiliary_top_right = {500, 950, 320, 32};
  auto native = compute_geometry(with({s}), false, "obsidian");
  ASSERT_TRUE(native.has_value());
  EXPECT_DOUBLE_EQ(native->geometry.notch_width, 200);
  EXPECT_DOUBLE_EQ(native->geometry.max_wing_width, 70);
  EXPECT_DOUBLE_EQ(native->center_x, 400);
  EXPECT_DOUBLE_EQ(native->top_y, 982);
  EXPECT_DOUBLE_EQ(native->geometry.screen_width, 820);

  // Fractional strip edges: the left edge rounds up and the right edge down.
  s.auxiliary_top_left = {0, 950, 300.4, 32};
  s.auxiliary_top_right = {499.6, 950, 320.4, 32};
  native = compute_geometry(with({s}), false, "obsidian");
  EXPECT_DOUBLE_EQ(native->geometry.notch_width, 198);
  EXPECT_DOUBLE_EQ(native->center_x, 400);
}

TEST(IslandGeometry, VisibilityAndTheAutoHidingMenuBar) {
  struct Case {
    std::uint64_t options;
    bool rest;
    bool visible;
    const char* placement;
  };
  const Case cases[] = {
      {0, false, true, "notch"},
      {kAutoHideMenuBar, false, true, "floating"},  // the inset is there, but the menu bar hides
      {kFullScreen, false, false, "notch"},         // still computed, only hidden
      {kHideMenuBar, false, false, "notch"},
      {0, true, false, "notch"},  // a Rest Space break runs
  };
  for (const Case& c : cases) {
    SystemDisplay d = with({built_in_with_housing()});
    d.presentation_options = c.options;
    auto native = compute_geometry(d, c.rest, "obsidian");
    ASSERT_TRUE(native.has_value());
    EXPECT_EQ(native->geometry.visible, c.visible) << c.options << " rest " << c.rest;
    EXPECT_EQ(native->geometry.placement, c.placement) << c.options;
  }
}

TEST(IslandGeometry, TheScreenChosen) {
  // An external main screen and a built-in one with a housing: the built-in one, even with the pointer away.
  SystemDisplay d = with({external({0, 0, 2560, 1440}), built_in_with_housing()}, 0);
  d.screens[1].frame = {2560, 0, 1512, 982};
  d.screens[1].visible_frame = {2560, 0, 1512, 950};
  d.screens[1].auxiliary_top_left = {2560, 950, 656, 32};
  d.screens[1].auxiliary_top_right = {2560 + 856, 950, 656, 32};
  d.pointer = Point{100, 100};
  EXPECT_EQ(compute_geometry(d, false, "obsidian")->geometry.placement, "notch");
  EXPECT_DOUBLE_EQ(compute_geometry(d, false, "obsidian")->center_x, 2560 + 756);

  // Only external screens: the one under the pointer, else the main one. Floating: centred on the visible
  // frame, 6 points under the lower of its top and the menu bar's bottom.
  SystemDisplay ext = with({external({0, 0, 1920, 1080}), external({1920, 0, 1280, 800}, 3)}, 0);
  ext.pointer = Point{2000, 10};
  auto on_second = compute_geometry(ext, false, "obsidian");
  ASSERT_TRUE(on_second.has_value());
  EXPECT_DOUBLE_EQ(on_second->center_x, 1920 + 640);
  EXPECT_DOUBLE_EQ(on_second->top_y, std::min(776.0, 800.0 - 32) - 6);
  EXPECT_DOUBLE_EQ(on_second->geometry.screen_width, 1280);
  ext.pointer = Point{3200, 10};  // the right edge is outside
  EXPECT_DOUBLE_EQ(compute_geometry(ext, false, "obsidian")->center_x, 960);
  ext.pointer.reset();
  EXPECT_EQ(pointer_screen(ext), std::optional<std::size_t>(0));

  // A housing on a screen without a display number, or mirrored, floats.
  SystemDisplay unnumbered = with({built_in_with_housing()});
  unnumbered.screens[0].display_id = 0;
  EXPECT_EQ(compute_geometry(unnumbered, false, "obsidian")->geometry.placement, "floating");
  SystemDisplay mirrored = with({built_in_with_housing()});
  mirrored.screens[0].mirrored = true;
  EXPECT_EQ(compute_geometry(mirrored, false, "obsidian")->geometry.placement, "floating");

  // No screen at all (headless).
  EXPECT_FALSE(compute_geometry(with({}, std::nullopt), false, "obsidian").has_value());
}

TEST(IslandGeometry, TheFallbackAndTheJsonForm) {
  nlohmann::ordered_json j = fallback_geometry("glass");
  EXPECT_EQ(j.dump(),
            R"({"visible":false,"hasNotch":false,"placement":"floating","notchWidth":0.0,"notchHeight":34.0,)"
            R"("canvasWidth":460.0,"canvasHeight":360.0,"maxWingWidth":120.0,"screenWidth":1440.0,)"
            R"("systemAppearance":"dark","reduceTransparency":false,"reduceMotion":false,"increaseContrast":false,)"
            R"("materialMode":"glass","nativeGlassAvailable":false})");
  SystemDisplay d = with({external({0, 0, 1280, 800})});
  d.dark_appearance = false;
  d.reduce_motion = true;
  auto native = compute_geometry(d, false, "obsidian");
  EXPECT_EQ(native->geometry.system_appearance, "light");
  EXPECT_TRUE(native->geometry.reduce_motion);
  EXPECT_NE(native->geometry, fallback_geometry("obsidian"));
}

}  // namespace
}  // namespace tesmo::island
