#pragma once
// The full-screen presentation of a Rest Space break: the "rest-space" window (built through Windows) put full
// screen on the monitor under the pointer, above every other window, with the exit shortcut and the observers of
// the session, the screen saver and the monitors; and the facts the automatic break asks about the desktop.
// Main thread only.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>

namespace tesmo {

// What ended a break from outside the page.
enum class RestExitCause {
  shortcut,          // Control + Alt + Super + Escape on the break's window
  session_inactive,  // the login session was switched away
  screens_slept,     // the screen saver came on
  display_changed,   // a monitor was added, removed or changed
};

// Bits of the presentation options as the automatic break reads them.
inline constexpr std::uint32_t kPresentationHideDock = 2;
inline constexpr std::uint32_t kPresentationAutoHideMenuBar = 4;
inline constexpr std::uint32_t kPresentationHideMenuBar = 8;
inline constexpr std::uint32_t kPresentationFullScreen = 1024;

class RestPresentation {
 public:
  using Done = std::function<void(std::expected<void, std::string>)>;
  using ExitHandler = std::function<void(RestExitCause)>;

  virtual ~RestPresentation() = default;

  // Puts the window with this label full screen and above the others on the monitor under the pointer, remembers
  // the window that was active, installs the exit shortcut and the three observers (each calls `on_exit` on the
  // main thread) and shows it. The window system applies full screen later, so `done` runs once, on the main
  // thread, when the result was checked (it may run before enter returns). Errors: "rest_screen_unavailable",
  // "rest_host_unavailable", "rest_native_fullscreen_unavailable", "rest_exit_monitor_unavailable",
  // "rest_native_presentation_unavailable"; every failure has undone what it did.
  virtual void enter(std::string_view label, ExitHandler on_exit, Done done) = 0;
  // Undoes the presentation: observers and shortcut removed, full screen left, the remembered window active
  // again. Nothing when no presentation is up; safe to call twice.
  virtual void exit() = 0;

  // One of the program's windows has the keyboard focus.
  virtual bool application_active() const = 0;
  virtual int screen_count() const = 0;
  // kPresentationHideDock | kPresentationHideMenuBar while our break is full screen, kPresentationFullScreen while
  // another client's active window is full screen, else 0.
  virtual std::uint32_t presentation_options() const = 0;
};

}  // namespace tesmo
