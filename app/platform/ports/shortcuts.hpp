#pragma once
// System-wide keyboard shortcuts. Accelerators are in the canonical text form of the shortcut settings. Main
// thread only; the press handler runs on the main thread.

#include <expected>
#include <functional>
#include <string>

namespace tesmo {

class Shortcuts {
 public:
  virtual ~Shortcuts() = default;
  // The error is the facility's own message text.
  virtual std::expected<void, std::string> register_shortcut(const std::string& accelerator,
                                                             std::function<void()> on_press) = 0;
  virtual std::expected<void, std::string> unregister_shortcut(const std::string& accelerator) = 0;
  virtual bool is_registered(const std::string& accelerator) const = 0;
};

}  // namespace tesmo
