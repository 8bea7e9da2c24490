// The screens as GDK reports them on a real X server (Xvfb, one 1280 × 800 monitor, no window manager), in the
// screens' space of the island's placement: origin at the primary monitor's bottom-left corner, y up.
#include "linux/gdk_screens.hpp"

#include <gtest/gtest.h>

namespace tesmo::linux_platform {
namespace {

class GdkScreensTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display (run under xvfb-run)"; }
};

TEST_F(GdkScreensTest, TheMonitorIsDescribedBottomUpWithItsWorkArea) {
  GdkScreens screens;
  std::vector<ScreenDescription> out(3);  // a reused buffer is resized to what is there
  auto main = screens.read_screens(out);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(main, std::optional<std::size_t>(0));
  EXPECT_EQ(out[0].display_id, 1u);
  EXPECT_EQ(out[0].frame, (ScreenFrame{0, 0, 1280, 800}));
  EXPECT_EQ(out[0].visible_frame, (ScreenFrame{0, 0, 1280, 800})) << "no panels without a window manager";
  EXPECT_EQ(out[0].safe_area_top, 0);
  EXPECT_FALSE(out[0].built_in);
  EXPECT_FALSE(screens.preferences().native_glass_available);
}

TEST_F(GdkScreensTest, ThePointerIsTheCentreOfItsPixelMeasuredFromTheBottom) {
  GdkDisplay* display = gdk_display_get_default();
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(display));
  gdk_device_warp(pointer, gdk_display_get_default_screen(display), 100, 50);
  gdk_display_sync(display);
  GdkScreens screens;
  auto reading = screens.pointer();
  ASSERT_TRUE(reading);
  EXPECT_DOUBLE_EQ(reading->x, 100.5);
  EXPECT_DOUBLE_EQ(reading->y, 749.5);
  EXPECT_FALSE(reading->buttons_pressed);

  GdkMonitor* monitor = display::pointer_screen(display);
  ASSERT_NE(monitor, nullptr);
  EXPECT_EQ(display::display_id(display, monitor), 1u);
  EXPECT_EQ(display::display_id(display, nullptr), 0u);
  EXPECT_EQ(display::pointer_screen(nullptr), nullptr);
}

TEST(ScreensSpace, FramesAreTurnedBottomUpAgainstThePrimaryMonitorAndBack) {
  const GdkRectangle primary{0, 0, 1280, 800};
  struct Case {
    GdkRectangle gdk;
    ScreenFrame up;
  };
  const Case cases[] = {
      {{534, 38, 212, 34}, {534, 728, 212, 34}},
      {{0, 0, 1280, 800}, {0, 0, 1280, 800}},
      // A taller monitor to the right reaches below the primary one's bottom edge.
      {{1280, 0, 1920, 1080}, {1280, -280, 1920, 1080}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(display::to_screens_space(c.gdk, primary), c.up);
    const GdkRectangle back = display::to_gdk_space(c.up, primary);
    EXPECT_EQ(back.x, c.gdk.x);
    EXPECT_EQ(back.y, c.gdk.y);
    EXPECT_EQ(back.width, c.gdk.width);
    EXPECT_EQ(back.height, c.gdk.height);
  }
  // A primary monitor that is not at the top-left corner moves the origin with it.
  EXPECT_EQ(display::to_screens_space(GdkRectangle{0, 0, 100, 100}, GdkRectangle{0, 200, 1280, 800}),
            (ScreenFrame{0, 900, 100, 100}));
}

}  // namespace
}  // namespace tesmo::linux_platform
