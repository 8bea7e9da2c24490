#pragma once
// The Rest Space presentation on GTK 3 / X11. The "rest-space" window is made keep-above and full screen on
// the monitor under the pointer (EWMH _NET_WM_STATE_FULLSCREEN, applied by the window manager later), placed at
// that monitor's geometry itself so that it also covers the screen with no window manager, and checked once
// the window state reports full screen or a bounded wait ended, without a nested main loop. While it is up:
// Control+Alt+Super+Escape on its toplevel (Shift ignored, plain Escape passed to the page), the logind
// session's "Active" turning false, the screen saver's ActiveChanged(true) and a monitor change each end the
// break. The window that was active before is activated again afterwards (_NET_ACTIVE_WINDOW, source 2).
// Another client's full-screen window is read again only once the X property watch saw the active window or
// that window's state change. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "linux/gtk_windows.hpp"
#include "linux/x11_property_watch.hpp"
#include "ports/rest_presentation.hpp"

typedef struct _GDBusConnection GDBusConnection;
typedef struct _GCancellable GCancellable;

namespace tesmo::linux_platform {

class GtkRestPresentation final : public RestPresentation {
 public:
  // How long the window manager may take to apply full screen before the result is checked anyway.
  static constexpr unsigned kValidationWaitMs = 1000;

  explicit GtkRestPresentation(GtkWindows& windows);
  ~GtkRestPresentation() override;
  GtkRestPresentation(const GtkRestPresentation&) = delete;
  GtkRestPresentation& operator=(const GtkRestPresentation&) = delete;

  void enter(std::string_view label, ExitHandler on_exit, Done done) override;
  void exit() override;
  bool application_active() const override;
  int screen_count() const override;
  std::uint32_t presentation_options() const override;

  struct Session;

 private:
  // Checks the placement once and, when it holds, installs the shortcut and the observers.
  void check();

  GtkWindows& windows_;
  std::unique_ptr<Session> session_;
  GDBusConnection* system_bus_ = nullptr;
  GDBusConnection* session_bus_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  std::string session_path_;  // this process's logind session, once logind answered
  // Whether the active window is another client's full-screen one, with the watch's generation it was read at.
  mutable X11PropertyWatch watch_;
  mutable bool other_full_screen_ = false;
  mutable std::uint64_t full_screen_generation_ = 0;
};

}  // namespace tesmo::linux_platform
