#pragma once
// Notifications that the machine is about to sleep or has woken. The handlers may run on any thread the
// platform chooses (on Linux, the main context); they must only touch atomics and post to the main thread.

#include <expected>
#include <functional>
#include <string>

namespace tesmo {

struct SleepHandlers {
  std::function<void()> will_sleep;
  std::function<void()> did_wake;
};

class SleepSource {
 public:
  virtual ~SleepSource() = default;
  // Installs the handlers for the life of the source. The error is a text for diagnostics.
  virtual std::expected<void, std::string> start(SleepHandlers handlers) = 0;
};

}  // namespace tesmo
