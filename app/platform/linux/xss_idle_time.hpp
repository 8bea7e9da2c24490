#pragma once
// Seconds since the last keyboard or pointer input, from the X screen saver extension on a private connection
// of its own (so any thread may ask; calls are serialised). Without a display or the extension it answers
// nothing, which the callers read as "not idle"; that is said once on standard error.

#include <mutex>
#include <optional>

#include "ports/idle_time.hpp"

typedef struct _XDisplay Display;

namespace tesmo::linux_platform {

class XssIdleTime final : public IdleTime {
 public:
  XssIdleTime();
  ~XssIdleTime() override;
  XssIdleTime(const XssIdleTime&) = delete;
  XssIdleTime& operator=(const XssIdleTime&) = delete;

  std::optional<double> seconds_since_input() override;

 private:
  std::mutex mutex_;
  Display* display_ = nullptr;
  bool available_ = false;
  bool opened_ = false;
};

}  // namespace tesmo::linux_platform
