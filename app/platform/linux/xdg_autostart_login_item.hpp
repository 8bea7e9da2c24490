#pragma once
// Starting at login on a Linux desktop: the XDG autostart entry "$XDG_CONFIG_HOME/autostart/<bundle id>.desktop",
// which session managers start once at login. The file's form and its writing are the application's
// (data/login_item_file.hpp); this is only the choice of that form for this platform.

#include <string>

#include "data/login_item_file.hpp"

namespace tesmo::linux_platform {

class XdgAutostartLoginItem final : public LoginItem {
 public:
  XdgAutostartLoginItem(const Environment& environment, std::string bundle_id)
      : item_(xdg_autostart_form(), environment, std::move(bundle_id)) {}
  bool enabled() const override { return item_.enabled(); }
  std::expected<void, std::string> set_enabled(bool enabled) override { return item_.set_enabled(enabled); }

 private:
  FileLoginItem item_;
};

}  // namespace tesmo::linux_platform
