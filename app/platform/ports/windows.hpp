#pragma once
// The webview windows ("main", "panel", "island", "clipboard", "rest-space"). Every call runs on the main
// thread only; other threads reach it through MainThread. Errors are the platform's own texts.

#include <expected>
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
};

}  // namespace tesmo
