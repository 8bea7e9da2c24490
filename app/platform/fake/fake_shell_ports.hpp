#pragma once
// Recording fakes of the window, tray, shortcut, notification, chime and login-item ports. Each keeps a log of
// the calls it received, as text lines ("show main"), and can be told to fail.

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ports/chime.hpp"
#include "ports/login_item.hpp"
#include "ports/notifier.hpp"
#include "ports/shortcuts.hpp"
#include "ports/tray.hpp"
#include "ports/windows.hpp"

namespace tesmo::fake {

// A call log shared by the fakes below.
class CallLog {
 public:
  void add(std::string line);
  std::vector<std::string> lines() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

class FakeWindows final : public Windows {
 public:
  bool exists(std::string_view label) const override;
  std::expected<void, std::string> create(const WindowSpec& spec) override;
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> focus(std::string_view label) override;
  std::expected<void, std::string> close(std::string_view label) override;
  std::expected<bool, std::string> is_visible(std::string_view label) const override;
  std::expected<void, std::string> set_position(std::string_view label, double x, double y) override;
  std::expected<void, std::string> toggle_maximize(std::string_view label) override;
  std::expected<void, std::string> start_drag(std::string_view label) override;
  void set_taskbar_visible(bool visible) override;
  std::expected<void, std::string> unminimize(std::string_view label) override;
  std::expected<bool, std::string> is_focused(std::string_view label) const override;
  std::optional<double> scale_factor(std::string_view label) const override;
  std::optional<ScreenRect> monitor_frame(std::string_view label) const override;
  void activate_application() override;
  void set_event_handler(std::string_view label, std::function<void(WindowEvent)> handler) override;
  // Logged as "resize <label> <width> <height>" and "center <label>".
  std::expected<void, std::string> set_content_size(std::string_view label, double width, double height) override;
  std::expected<void, std::string> center(std::string_view label) override;

  // Screen of every window: its scale and monitor frame (absent: unknown).
  void set_screen(std::optional<double> scale, std::optional<ScreenRect> monitor);
  // Simulates the window system: runs the window's handler (the close request is cancelled as the shell does).
  void raise_event(std::string_view label, WindowEvent event);
  // The last position a window was moved to; the taskbar state; whether a window has keyboard focus.
  std::optional<std::pair<double, double>> position(std::string_view label) const;
  std::optional<bool> taskbar_visible() const;
  void set_focused(std::string_view label, bool focused);

  // Every later call that can fail fails with this text.
  void fail_with(std::optional<std::string> error);
  std::optional<WindowSpec> spec(std::string_view label) const;
  CallLog log;

 private:
  std::expected<void, std::string> known(std::string_view label) const;
  mutable std::mutex mutex_;
  std::map<std::string, WindowSpec, std::less<>> windows_;
  std::map<std::string, bool, std::less<>> visible_;
  std::optional<std::string> error_;
  std::map<std::string, bool, std::less<>> focused_;
  std::map<std::string, std::pair<double, double>, std::less<>> positions_;
  std::map<std::string, std::function<void(WindowEvent)>, std::less<>> handlers_;
  std::optional<double> scale_;
  std::optional<ScreenRect> monitor_;
  std::optional<bool> taskbar_;
};

class FakeTray final : public Tray {
 public:
  std::expected<void, std::string> build(const std::string& id, const std::vector<std::uint8_t>& icon_png,
                                         const std::string& tooltip, TrayHandlers handlers) override;
  bool exists() const override;
  std::expected<void, std::string> set_menu(const std::vector<TrayMenuItem>& items) override;
  void set_title(const std::string& title) override;
  void set_tooltip(const std::string& tooltip) override;
  void set_icon(const std::vector<std::uint8_t>& icon_png) override;
  void remove_icon() override;

  // The image last set (empty after remove_icon or before any set_icon).
  std::vector<std::uint8_t> icon() const;
  void fail_with(std::optional<std::string> error);
  std::string title() const;
  std::string tooltip() const;
  std::vector<TrayMenuItem> menu() const;
  // Simulates the person using the tray.
  void click_menu(const std::string& item_id);
  void click_icon(double x, double y, double width, double height);
  CallLog log;

 private:
  mutable std::mutex mutex_;
  bool built_ = false;
  std::string title_;
  std::string tooltip_;
  std::vector<TrayMenuItem> menu_;
  std::vector<std::uint8_t> icon_;
  TrayHandlers handlers_;
  std::optional<std::string> error_;
};

class FakeShortcuts final : public Shortcuts {
 public:
  std::expected<void, std::string> register_shortcut(const std::string& accelerator,
                                                     std::function<void()> on_press) override;
  std::expected<void, std::string> unregister_shortcut(const std::string& accelerator) override;
  bool is_registered(const std::string& accelerator) const override;

  // Registering this accelerator (any spelling of it) fails with the text, until allow.
  void refuse(const std::string& accelerator, const std::string& error);
  void allow(const std::string& accelerator);
  // Runs after every successful registration, outside the fake's lock (lets a test change the world meanwhile).
  void set_after_register(std::function<void(const std::string& accelerator)> hook);
  // The canonical texts of the live registrations, sorted.
  std::vector<std::string> registered() const;
  // Runs the press handler of a registered accelerator; false when none is registered.
  bool press(const std::string& accelerator);
  CallLog log;

 private:
  static std::string key_of(const std::string& accelerator);
  mutable std::mutex mutex_;
  std::map<std::string, std::function<void()>> registered_;
  std::map<std::string, std::string> refused_;
  std::function<void(const std::string&)> after_register_;
};

struct Notification {
  std::string title;
  std::string body;
  friend bool operator==(const Notification&, const Notification&) = default;
};

class FakeNotifier final : public Notifier {
 public:
  void notify(const std::string& title, const std::string& body) override;
  std::vector<Notification> sent() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> sent_;
};

class FakeChime final : public Chime {
 public:
  void play() override;
  int plays() const;

 private:
  mutable std::mutex mutex_;
  int plays_ = 0;
};

class FakeLoginItem final : public LoginItem {
 public:
  bool enabled() const override;
  std::expected<void, std::string> set_enabled(bool enabled) override;
  void fail_with(std::optional<std::string> error);

 private:
  mutable std::mutex mutex_;
  bool enabled_ = false;
  std::optional<std::string> error_;
};

}  // namespace tesmo::fake
