#include "fake/fake_shell_ports.hpp"

#include "shell/shortcuts/accelerator.hpp"

#include <fmt/format.h>

namespace tesmo::fake {

void CallLog::add(std::string line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(std::move(line));
}

std::vector<std::string> CallLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

void CallLog::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

// ---- windows

std::expected<void, std::string> FakeWindows::known(std::string_view label) const {
  if (error_) return std::unexpected(*error_);
  if (windows_.find(label) == windows_.end()) return std::unexpected(fmt::format("no window {}", label));
  return {};
}

bool FakeWindows::exists(std::string_view label) const {
  std::lock_guard lock(mutex_);
  return windows_.find(label) != windows_.end();
}

std::expected<void, std::string> FakeWindows::create(const WindowSpec& spec) {
  log.add(fmt::format("create {} {}", spec.label, spec.url));
  std::lock_guard lock(mutex_);
  if (error_) return std::unexpected(*error_);
  if (windows_.contains(spec.label)) return std::unexpected(fmt::format("window {} exists", spec.label));
  windows_.emplace(spec.label, spec);
  visible_[spec.label] = spec.visible;
  return {};
}

std::expected<void, std::string> FakeWindows::show(std::string_view label) {
  log.add(fmt::format("show {}", label));
  std::lock_guard lock(mutex_);
  if (auto ok = known(label); !ok) return ok;
  visible_[std::string(label)] = true;
  return {};
}

std::expected<void, std::string> FakeWindows::hide(std::string_view label) {
  log.add(fmt::format("hide {}", label));
  std::lock_guard lock(mutex_);
  if (auto ok = known(label); !ok) return ok;
  visible_[std::string(label)] = false;
  return {};
}

std::expected<void, std::string> FakeWindows::focus(std::string_view label) {
  log.add(fmt::format("focus {}", label));
  std::lock_guard lock(mutex_);
  if (auto ok = known(label); !ok) return ok;
  for (auto& [name, focused] : focused_) focused = false;
  focused_[std::string(label)] = true;
  return {};
}

std::expected<void, std::string> FakeWindows::close(std::string_view label) {
  log.add(fmt::format("close {}", label));
  std::lock_guard lock(mutex_);
  if (auto ok = known(label); !ok) return ok;
  windows_.erase(windows_.find(label));
  visible_.erase(visible_.find(label));
  return {};
}

std::expected<bool, std::string> FakeWindows::is_visible(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto ok = known(label); !ok) return std::unexpected(ok.error());
  return visible_.find(label)->second;
}

std::expected<void, std::string> FakeWindows::set_position(std::string_view label, double x, double y) {
  log.add(fmt::format("move {} {} {}", label, x, y));
  std::lock_guard lock(mutex_);
  if (auto ok = known(label); !ok) return ok;
  positions_[std::string(label)] = {x, y};
  return {};
}

std::expected<void, std::string> FakeWindows::set_content_size(std::string_view label, double width, double height) {
  log.add(fmt::format("resize {} {} {}", label, width, height));
  std::lock_guard lock(mutex_);
  return known(label);
}

std::expected<void, std::string> FakeWindows::center(std::string_view label) {
  log.add(fmt::format("center {}", label));
  std::lock_guard lock(mutex_);
  return known(label);
}

std::expected<void, std::string> FakeWindows::toggle_maximize(std::string_view label) {
  log.add(fmt::format("toggle_maximize {}", label));
  std::lock_guard lock(mutex_);
  return known(label);
}

std::expected<void, std::string> FakeWindows::start_drag(std::string_view label) {
  log.add(fmt::format("start_drag {}", label));
  std::lock_guard lock(mutex_);
  return known(label);
}

void FakeWindows::set_taskbar_visible(bool visible) {
  log.add(fmt::format("taskbar {}", visible));
  std::lock_guard lock(mutex_);
  taskbar_ = visible;
}

std::expected<void, std::string> FakeWindows::unminimize(std::string_view label) {
  log.add(fmt::format("unminimize {}", label));
  std::lock_guard lock(mutex_);
  return known(label);
}

std::expected<bool, std::string> FakeWindows::is_focused(std::string_view label) const {
  std::lock_guard lock(mutex_);
  if (auto ok = known(label); !ok) return std::unexpected(ok.error());
  auto it = focused_.find(label);
  return it != focused_.end() && it->second && visible_.find(label)->second;
}

std::optional<double> FakeWindows::scale_factor(std::string_view) const {
  std::lock_guard lock(mutex_);
  return scale_;
}

std::optional<ScreenRect> FakeWindows::monitor_frame(std::string_view) const {
  std::lock_guard lock(mutex_);
  return monitor_;
}

void FakeWindows::activate_application() { log.add("activate"); }

void FakeWindows::set_event_handler(std::string_view label, std::function<void(WindowEvent)> handler) {
  std::lock_guard lock(mutex_);
  handlers_[std::string(label)] = std::move(handler);
}

void FakeWindows::set_screen(std::optional<double> scale, std::optional<ScreenRect> monitor) {
  std::lock_guard lock(mutex_);
  scale_ = scale;
  monitor_ = monitor;
}

void FakeWindows::raise_event(std::string_view label, WindowEvent event) {
  std::function<void(WindowEvent)> handler;
  {
    std::lock_guard lock(mutex_);
    if (event == WindowEvent::focus_lost) focused_[std::string(label)] = false;
    auto it = handlers_.find(label);
    if (it != handlers_.end()) handler = it->second;
  }
  if (handler) handler(event);
}

std::optional<std::pair<double, double>> FakeWindows::position(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = positions_.find(label);
  if (it == positions_.end()) return std::nullopt;
  return it->second;
}

std::optional<bool> FakeWindows::taskbar_visible() const {
  std::lock_guard lock(mutex_);
  return taskbar_;
}

void FakeWindows::set_focused(std::string_view label, bool focused) {
  std::lock_guard lock(mutex_);
  focused_[std::string(label)] = focused;
}

void FakeWindows::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

std::optional<WindowSpec> FakeWindows::spec(std::string_view label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

// ---- tray

std::expected<void, std::string> FakeTray::build(const std::string& id, const std::vector<std::uint8_t>& icon_png,
                                                 const std::string& tooltip, TrayHandlers handlers) {
  log.add(fmt::format("build {}", id));
  std::lock_guard lock(mutex_);
  if (error_) return std::unexpected(*error_);
  built_ = true;
  tooltip_ = tooltip;
  icon_ = icon_png;
  handlers_ = std::move(handlers);
  return {};
}

bool FakeTray::exists() const {
  std::lock_guard lock(mutex_);
  return built_;
}

std::expected<void, std::string> FakeTray::set_menu(const std::vector<TrayMenuItem>& items) {
  log.add(fmt::format("set_menu {}", items.size()));
  std::lock_guard lock(mutex_);
  if (error_) return std::unexpected(*error_);
  menu_ = items;
  return {};
}

void FakeTray::set_title(const std::string& title) {
  log.add("set_title " + title);
  std::lock_guard lock(mutex_);
  title_ = title;
}

void FakeTray::set_tooltip(const std::string& tooltip) {
  log.add("set_tooltip " + tooltip);
  std::lock_guard lock(mutex_);
  tooltip_ = tooltip;
}

void FakeTray::set_icon(const std::vector<std::uint8_t>& icon_png) {
  log.add(fmt::format("set_icon {}", icon_png.size()));
  std::lock_guard lock(mutex_);
  icon_ = icon_png;
}

void FakeTray::remove_icon() {
  log.add("remove_icon");
  std::lock_guard lock(mutex_);
  icon_.clear();
}

std::vector<std::uint8_t> FakeTray::icon() const {
  std::lock_guard lock(mutex_);
  return icon_;
}

void FakeTray::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

std::string FakeTray::title() const {
  std::lock_guard lock(mutex_);
  return title_;
}

std::string FakeTray::tooltip() const {
  std::lock_guard lock(mutex_);
  return tooltip_;
}

std::vector<TrayMenuItem> FakeTray::menu() const {
  std::lock_guard lock(mutex_);
  return menu_;
}

void FakeTray::click_menu(const std::string& item_id) {
  std::function<void(const std::string&)> f;
  {
    std::lock_guard lock(mutex_);
    f = handlers_.menu_activated;
  }
  if (f) f(item_id);
}

void FakeTray::click_icon(double x, double y, double width, double height) {
  std::function<void(double, double, double, double)> f;
  {
    std::lock_guard lock(mutex_);
    f = handlers_.icon_clicked;
  }
  if (f) f(x, y, width, height);
}

// ---- shortcuts

// Like the real facility, registrations are keyed by the parsed accelerator, not by its spelling: a default
// registered as "CmdOrCtrl+Shift+V" is found again as "shift+super+KeyV".
std::string FakeShortcuts::key_of(const std::string& accelerator) {
  auto parsed = parse_accelerator(accelerator);
  return parsed ? canonical_accelerator(*parsed) : accelerator;
}

std::expected<void, std::string> FakeShortcuts::register_shortcut(const std::string& accelerator,
                                                                 std::function<void()> on_press) {
  log.add("register " + accelerator);
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  std::function<void(const std::string&)> hook;
  {
    std::lock_guard lock(mutex_);
    const std::string key = key_of(accelerator);
    if (auto it = refused_.find(key); it != refused_.end()) return std::unexpected(it->second);
    if (registered_.contains(key)) return std::unexpected("accelerator already registered");
    registered_.emplace(key, std::move(on_press));
    hook = after_register_;
  }
  if (hook) hook(accelerator);
  return {};
}

void FakeShortcuts::set_after_register(std::function<void(const std::string& accelerator)> hook) {
  std::lock_guard lock(mutex_);
  after_register_ = std::move(hook);
}

std::expected<void, std::string> FakeShortcuts::unregister_shortcut(const std::string& accelerator) {
  log.add("unregister " + accelerator);
  std::lock_guard lock(mutex_);
  if (registered_.erase(key_of(accelerator)) == 0) return std::unexpected("accelerator not registered");
  return {};
}

bool FakeShortcuts::is_registered(const std::string& accelerator) const {
  std::lock_guard lock(mutex_);
  return registered_.contains(key_of(accelerator));
}

void FakeShortcuts::refuse(const std::string& accelerator, const std::string& error) {
  std::lock_guard lock(mutex_);
  refused_[key_of(accelerator)] = error;
}

void FakeShortcuts::allow(const std::string& accelerator) {
  std::lock_guard lock(mutex_);
  refused_.erase(key_of(accelerator));
}

std::vector<std::string> FakeShortcuts::registered() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> keys;
  for (const auto& [key, handler] : registered_) keys.push_back(key);
  return keys;
}

bool FakeShortcuts::press(const std::string& accelerator) {
  std::function<void()> f;
  {
    std::lock_guard lock(mutex_);
    auto it = registered_.find(key_of(accelerator));
    if (it == registered_.end()) return false;
    f = it->second;
  }
  if (f) f();
  return true;
}

// ---- notifier, chime, login item

void FakeNotifier::notify(const std::string& title, const std::string& body) {
  std::lock_guard lock(mutex_);
  sent_.push_back({title, body});
}

std::vector<Notification> FakeNotifier::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void FakeChime::play() {
  std::lock_guard lock(mutex_);
  ++plays_;
}

int FakeChime::plays() const {
  std::lock_guard lock(mutex_);
  return plays_;
}

bool FakeLoginItem::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

std::expected<void, std::string> FakeLoginItem::set_enabled(bool enabled) {
  std::lock_guard lock(mutex_);
  if (error_) return std::unexpected(*error_);
  enabled_ = enabled;
  return {};
}

void FakeLoginItem::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

}  // namespace tesmo::fake
