#pragma once
// System-wide keyboard shortcuts. Accelerators are texts of the shortcut grammar (shell/accelerator.hpp) in any
// spelling; the facility parses them itself and keys registrations by the parsed modifiers and key, so a shortcut
// registered as "CmdOrCtrl+Shift+V" is unregistered as "shift+super+KeyV". A text that does not parse fails with
// the parser's message. Main thread only; the press handler runs on the main thread, on key press only.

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
