#pragma once
// The three clocks of the program. "Monotonic" stops while the machine sleeps (CLOCK_MONOTONIC), "continuous"
// keeps counting through sleep (CLOCK_BOOTTIME), "wall" is the calendar clock (CLOCK_REALTIME). Tests replace
// them to simulate sleep, clock jumps and unreadable clocks.

#include <cstdint>
#include <optional>

namespace tesmo {

// A wall-clock reading: seconds since 1970 (negative before 1970) and the nanoseconds within that second.
struct WallReading {
  std::int64_t sec = 0;
  std::uint32_t nsec = 0;
};

// Ratio from clock ticks to nanoseconds.
struct Timebase {
  std::uint32_t numer = 1;
  std::uint32_t denom = 1;
};

class Clocks {
 public:
  virtual ~Clocks() = default;
  // Ticks of the clock that stops in sleep.
  virtual std::uint64_t monotonic_ticks() = 0;
  // Ticks of the clock that keeps counting in sleep, on the same scale as monotonic_ticks.
  virtual std::uint64_t continuous_ticks() = 0;
  // Tick-to-nanosecond ratio; absent when the system cannot give it.
  virtual std::optional<Timebase> timebase() = 0;
  virtual WallReading wall() = 0;
};

}  // namespace tesmo
