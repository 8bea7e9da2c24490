#pragma once
// Clocks that tests move by hand. advance() moves both machine clocks, suspend() only the continuous one (the
// monotonic clock stops in sleep), set_wall() jumps the calendar clock anywhere, also before 1970.

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

#include "ports/clocks.hpp"

namespace tesmo::fake {

class FakeClocks final : public Clocks {
 public:
  std::uint64_t monotonic_ticks() override;
  std::uint64_t continuous_ticks() override;
  std::optional<Timebase> timebase() override;
  WallReading wall() override;

  void advance_ns(std::uint64_t ns);      // awake time: all clocks move
  void suspend_ns(std::uint64_t ns);      // sleep: only the continuous clock and the wall clock move
  void set_wall(std::int64_t sec, std::uint32_t nsec = 0);
  void set_timebase(std::optional<Timebase> timebase);
  // Ticks the monotonic clock moves between the two monotonic reads of one suspended-time reading
  // (the second read of a pair comes this much later); simulates a reader preempted between the reads.
  void set_read_gap_ticks(std::uint64_t ticks);
  // Makes the second monotonic read from now return `by` ticks less than the first (a clock read going backwards).
  void set_second_monotonic_read_backwards(std::uint64_t by);

 private:
  std::mutex mutex_;
  std::uint64_t mono_ = 1'000'000'000;
  std::uint64_t cont_ = 1'000'000'000;
  std::int64_t wall_sec_ = 1'750'000'000;
  std::uint32_t wall_nsec_ = 0;
  std::optional<Timebase> timebase_ = Timebase{1, 1};
  std::uint64_t read_gap_ = 0;
  std::uint64_t backwards_ = 0;
  int backwards_countdown_ = 0;
};

}  // namespace tesmo::fake
