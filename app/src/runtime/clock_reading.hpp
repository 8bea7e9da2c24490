#pragma once
// Readings of the machine clocks that every timer operation takes together: the suspended time (how long the
// machine has slept since boot, from the clock that stops in sleep against the one that does not) and the wall
// clock in whole seconds.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "ports/clocks.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// Widest gap between the two reads of the stopping clock for a reading to count; beyond it the reader was
// interrupted and the midpoint says nothing.
inline constexpr std::uint64_t kSuspendedReadWindowNs = 1'000'000;

// Reads the suspended time. The timebase is read on first use and kept.
class SuspendedTimeReader {
 public:
  // Nanoseconds asleep since boot; absent when the timebase is unusable or the reads were too far apart.
  std::optional<std::uint64_t> read(Clocks& clocks);

 private:
  bool timebase_read_ = false;
  std::optional<Timebase> timebase_;
};

// Ticks to nanoseconds with a 128-bit intermediate product; absent for a zero denominator.
std::optional<std::uint64_t> ticks_to_ns(std::uint64_t ticks, Timebase timebase);

// The wall clock in whole UTC seconds (the sub-second part dropped): "system_clock_invalid" before 1970,
// "invalid:UTC timestamp" beyond the largest instant the store accepts.
std::expected<std::int64_t, std::string> wall_seconds(Clocks& clocks);

// The wall clock as a Timestamp, with the errors of wall_seconds.
std::expected<tesmo_core::time::Timestamp, std::string> wall_now(Clocks& clocks);

}  // namespace tesmo
