#pragma once
// Stand-ins for the ports whose desktop implementations (status-notifier tray, X11 key grabs, notifications,
// chime, autostart file) come with their own features: each behaves as the feature's "not available" case.

#include "ports/chime.hpp"
#include "ports/login_item.hpp"
#include "ports/notifier.hpp"
#include "ports/shortcuts.hpp"
#include "ports/tray.hpp"

namespace tesmo::linux_platform {

// A tray with no host to show it: building succeeds (no tray host is not a start-up failure), nothing is shown.
class HostlessTray final : public Tray {
 public:
  std::expected<void, std::string> build(const std::string&, const std::vector<std::uint8_t>&, const std::string&,
                                         TrayHandlers handlers) override {
    handlers_ = std::move(handlers);
    built_ = true;
    return {};
  }
  bool exists() const override { return built_; }
  std::expected<void, std::string> set_menu(const std::vector<TrayMenuItem>&) override { return {}; }
  void set_title(const std::string&) override {}
  void set_tooltip(const std::string&) override {}
  void set_icon(const std::vector<std::uint8_t>&) override {}

 private:
  bool built_ = false;
  TrayHandlers handlers_;
};

class UnavailableShortcuts final : public Shortcuts {
 public:
  std::expected<void, std::string> register_shortcut(const std::string&, std::function<void()>) override {
    return std::unexpected(std::string("global shortcuts are not available"));
  }
  std::expected<void, std::string> unregister_shortcut(const std::string&) override { return {}; }
  bool is_registered(const std::string&) const override { return false; }
};

class SilentNotifier final : public Notifier {
 public:
  void notify(const std::string&, const std::string&) override {}
};

class SilentChime final : public Chime {
 public:
  void play() override {}
};

class AbsentLoginItem final : public LoginItem {
 public:
  bool enabled() const override { return false; }
  std::expected<void, std::string> set_enabled(bool) override {
    return std::unexpected(std::string("launch_agent_write_failed"));
  }
};

}  // namespace tesmo::linux_platform
