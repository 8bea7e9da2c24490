// The property watch under a real X server (Xvfb): another client changes properties of the root window and of
// its own windows, and the watch's generation moves exactly when a reading it guards may have changed.
#include "linux/x11_property_watch.hpp"

// The test framework before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tesmo::linux_platform {
namespace {

class X11PropertyWatchTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display (run under xvfb-run)"; }

  void SetUp() override {
    other_ = XOpenDisplay(nullptr);
    ASSERT_NE(other_, nullptr);
    window_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 10, 10, 0, 0, 0);
    unwatched_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 10, 10, 0, 0, 0);
    XSync(other_, False);
  }
  void TearDown() override {
    if (other_ == nullptr) return;
    XDestroyWindow(other_, window_);
    XDestroyWindow(other_, unwatched_);
    XCloseDisplay(other_);
  }

  // Another client sets a property; then the toolkit reads and dispatches what the server sent it.
  void set(Window on, const char* name, long value) {
    XChangeProperty(other_, on, XInternAtom(other_, name, False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
    XSync(other_, False);
    settle();
  }
  static void settle() {
    gdk_display_sync(gdk_display_get_default());
    while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  }

  Display* other_ = nullptr;
  Window window_ = None;
  Window unwatched_ = None;
};

TEST_F(X11PropertyWatchTest, TheGenerationMovesOnChangesOfTheRootAndOfTheWatchedWindowOnly) {
  X11PropertyWatch watch;
  const auto start = watch.generation();
  settle();
  EXPECT_EQ(watch.generation(), start) << "nothing changed";

  set(DefaultRootWindow(other_), "TESMO_TEST_ROOT", 1);
  const auto after_root = watch.generation();
  EXPECT_GT(after_root, start) << "a property of the root window changed (the work area, the active window)";

  watch.watch(window_);
  settle();
  set(window_, "_NET_WM_STATE", 2);
  const auto after_watched = watch.generation();
  EXPECT_GT(after_watched, after_root) << "the watched window's state changed";

  set(unwatched_, "_NET_WM_STATE", 3);
  EXPECT_EQ(watch.generation(), after_watched) << "a window nobody asked about";

  XDestroyWindow(other_, window_);
  XSync(other_, False);
  window_ = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 10, 10, 0, 0, 0);
  XSync(other_, False);
  settle();
  EXPECT_GT(watch.generation(), after_watched) << "the watched window went away";
}

TEST_F(X11PropertyWatchTest, AWatchedWindowThatIsAlreadyGoneIsNoError) {
  X11PropertyWatch watch;
  const Window gone = XCreateSimpleWindow(other_, DefaultRootWindow(other_), 0, 0, 10, 10, 0, 0, 0);
  XDestroyWindow(other_, gone);
  XSync(other_, False);
  watch.watch(gone);  // the BadWindow is trapped, not fatal
  settle();
  const auto generation = watch.generation();
  settle();
  EXPECT_EQ(watch.generation(), generation);
}

}  // namespace
}  // namespace tesmo::linux_platform
