// Global shortcuts as real key grabs on an X display (run under Xvfb): a registered shortcut fires when xdotool
// presses it, also with Num Lock on; the same keys in another spelling are refused; a grab that another X client
// holds is refused by the server with a clear error; an unregistered shortcut no longer fires.
// GoogleTest first: the X headers define macros (None, Bool) that its own names would clash with.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "linux/x11_shortcuts.hpp"

extern char** environ;

namespace tesmo::linux_platform {
namespace {

class KeyGrabs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // GTK is set up once a process (the suites share it; a second choice of backend would leak the first).
    if (gdk_display_get_default() == nullptr) gdk_set_allowed_backends("x11");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display (run under xvfb-run)";
  }

  // Runs xdotool with the arguments and waits for it.
  static void xdotool(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }

  // Serves GDK's events until `done` holds or the time runs out.
  template <class F>
  static bool pump_until(F done, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      while (g_main_context_iteration(nullptr, FALSE)) {
      }
      g_usleep(5000);
    }
    return done();
  }
};

TEST_F(KeyGrabs, RegisteredShortcutFiresWhenPressedAlsoWithNumLock) {
  X11Shortcuts shortcuts;
  int presses = 0;
  ASSERT_TRUE(shortcuts.register_shortcut("CmdOrCtrl+Shift+V", [&] { ++presses; }));
  EXPECT_TRUE(shortcuts.is_registered("shift+super+KeyV"));
  xdotool({"key", "super+shift+v"});
  ASSERT_TRUE(pump_until([&] { return presses == 1; })) << "the grab did not fire";

  xdotool({"key", "Num_Lock"});
  xdotool({"key", "super+shift+v"});
  EXPECT_TRUE(pump_until([&] { return presses == 2; })) << "Num Lock hides the shortcut";
  xdotool({"key", "Num_Lock"});

  // Other modifiers are another shortcut.
  xdotool({"key", "ctrl+super+shift+v"});
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(presses, 2);

  ASSERT_TRUE(shortcuts.unregister_shortcut("shift+super+KeyV"));
  EXPECT_FALSE(shortcuts.is_registered("CmdOrCtrl+Shift+V"));
  xdotool({"key", "super+shift+v"});
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(presses, 2) << "an unregistered shortcut fired";
  EXPECT_EQ(shortcuts.unregister_shortcut("shift+super+KeyV").error(),
            "accelerator not registered: shift+super+KeyV");
}

TEST_F(KeyGrabs, SecondRegistrationOfTheSameKeysIsRefused) {
  X11Shortcuts shortcuts;
  ASSERT_TRUE(shortcuts.register_shortcut("ctrl+alt+space", [] {}));
  auto again = shortcuts.register_shortcut("Control+Option+Space", [] {});
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "accelerator already registered: control+alt+Space");
  auto malformed = shortcuts.register_shortcut("Ctrl++A", [] {});
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error(), "malformed accelerator: an empty token");
}

TEST_F(KeyGrabs, GrabHeldByAnotherProgramIsRefusedByTheServer) {
  ::Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const KeyCode k = XKeysymToKeycode(other, XK_k);
  XGrabKey(other, k, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);

  X11Shortcuts shortcuts;
  auto refused = shortcuts.register_shortcut("ctrl+alt+k", [] {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the X server refused the key grab for control+alt+KeyK (BadAccess: another program holds it)");
  EXPECT_FALSE(shortcuts.is_registered("ctrl+alt+k"));

  // Once the other program lets go, the same shortcut can be had.
  XCloseDisplay(other);
  int presses = 0;
  ASSERT_TRUE(shortcuts.register_shortcut("ctrl+alt+k", [&] { ++presses; }));
  xdotool({"key", "ctrl+alt+k"});
  EXPECT_TRUE(pump_until([&] { return presses == 1; }));
}

}  // namespace
}  // namespace tesmo::linux_platform
