#pragma once
// Seconds since the person last used the keyboard or the pointer. Callable from any thread.

#include <optional>

namespace tesmo {

class IdleTime {
 public:
  virtual ~IdleTime() = default;
  // Absent when the system cannot say (no input extension, no display).
  virtual std::optional<double> seconds_since_input() = 0;
};

}  // namespace tesmo
