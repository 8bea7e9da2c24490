#pragma once
// The webview windows ("main", "panel", "island", "clipboard", "rest-space"). Every call runs on the main
// thread only; other threads reach it through MainThread. Errors are the platform's own texts.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesmo {

// A rectangle in physical screen pixels, origin top-left.
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// What a window reports to its owner. A close request is always cancelled by the shell (windows are hidden,
// never destroyed by the person); the handler decides what else happens.
enum class WindowEvent { close_requested, focus_lost };

struct WindowSpec {
  std::string label;
  std::string url;  // a page of the program's own scheme
  std::string title;
  double width = 0;
  double height = 0;
  std::optional<double> min_width;
  std::optional<double> min_height;
  bool visible = true;
  bool decorated = true;
  bool resizable = true;
  bool transparent = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
};

class Windows {
 public:
  virtual ~Windows() = default;
  virtual bool exists(std::string_view label) const = 0;
  virtual std::expected<void, std::string> create(const WindowSpec& spec) = 0;
  virtual std::expected<void, std::string> show(std::string_view label) = 0;
  virtual std::expected<void, std::string> hide(std::string_view label) = 0;
  virtual std::expected<void, std::string> focus(std::string_view label) = 0;
  virtual std::expected<void, std::string> close(std::string_view label) = 0;
  virtual std::expected<bool, std::string> is_visible(std::string_view label) const = 0;
  virtual std::expected<void, std::string> set_position(std::string_view label, double x, double y) = 0;
  virtual std::expected<void, std::string> toggle_maximize(std::string_view label) = 0;
  virtual std::expected<void, std::string> start_drag(std::string_view label) = 0;
  // The main window's presence in the task bar (the "Dock icon").
  virtual void set_taskbar_visible(bool visible) = 0;

  // ---- window placement, focus and events (the main and panel windows)
  virtual std::expected<void, std::string> unminimize(std::string_view label) { return show(label); }
  virtual std::expected<bool, std::string> is_focused(std::string_view label) const {
    return std::unexpected("no focus information for " + std::string(label));
  }
  // Physical pixels per logical point of the window's monitor; absent when it cannot be read.
  virtual std::optional<double> scale_factor(std::string_view) const { return std::nullopt; }
  // The frame of the window's monitor in physical pixels; absent when unknown or there is none.
  virtual std::optional<ScreenRect> monitor_frame(std::string_view) const { return std::nullopt; }
  // Brings the application to the front (the activation of a second launch).
  virtual void activate_application() {}
  // Installs the window's event handler (one per window; a later call replaces it).
  virtual void set_event_handler(std::string_view, std::function<void(WindowEvent)>) {}

  // ---- size and centring (the clipboard window)
  // Sets the content size in logical points; the window keeps its minimum size.
  virtual std::expected<void, std::string> set_content_size(std::string_view label, double, double) {
    return std::unexpected("cannot resize " + std::string(label));
  }
  // Moves the window to the middle of its monitor's work area, at its current size.
  virtual std::expected<void, std::string> center(std::string_view label) {
    return std::unexpected("cannot centre " + std::string(label));
  }

  // ---- start-up
  // While held, a window created goes up without its page; release starts the pages waiting, in the order their
  // windows were created. Start-up holds them while it builds the windows that come before the tray.
  virtual void hold_page_loads() {}
  virtual void release_page_loads() {}
};

}  // namespace tesmo
