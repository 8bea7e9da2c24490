#pragma once
// Starting the program at login. Enabled means the login item's file exists.

#include <expected>
#include <string>

namespace tesmo {

class LoginItem {
 public:
  virtual ~LoginItem() = default;
  virtual bool enabled() const = 0;
  // The error is one of the login item's codes ("home_unavailable", "launch_agent_write_failed", ...).
  virtual std::expected<void, std::string> set_enabled(bool enabled) = 0;
};

}  // namespace tesmo
