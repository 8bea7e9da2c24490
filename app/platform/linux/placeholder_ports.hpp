#pragma once
// The stand-in for the login item until its autostart file comes with its own feature: it behaves as the
// feature's "not available" case.

#include <expected>
#include <string>

#include "ports/login_item.hpp"

namespace tesmo::linux_platform {

class AbsentLoginItem final : public LoginItem {
 public:
  bool enabled() const override { return false; }
  std::expected<void, std::string> set_enabled(bool) override {
    return std::unexpected(std::string("launch_agent_write_failed"));
  }
};

}  // namespace tesmo::linux_platform
