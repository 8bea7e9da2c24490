#include "fake/fake_clocks.hpp"

namespace tesmo::fake {

std::uint64_t FakeClocks::monotonic_ticks() {
  std::lock_guard lock(mutex_);
  if (backwards_countdown_ > 0 && --backwards_countdown_ == 0) return mono_ - backwards_;
  std::uint64_t v = mono_;
  mono_ += read_gap_;
  cont_ += read_gap_;
  return v;
}

std::uint64_t FakeClocks::continuous_ticks() {
  std::lock_guard lock(mutex_);
  return cont_;
}

std::optional<Timebase> FakeClocks::timebase() {
  std::lock_guard lock(mutex_);
  return timebase_;
}

WallReading FakeClocks::wall() {
  std::lock_guard lock(mutex_);
  return {wall_sec_, wall_nsec_};
}

void FakeClocks::advance_ns(std::uint64_t ns) {
  std::lock_guard lock(mutex_);
  mono_ += ns;
  cont_ += ns;
  std::uint64_t total = wall_nsec_ + ns % 1'000'000'000;
  wall_sec_ += static_cast<std::int64_t>(ns / 1'000'000'000 + total / 1'000'000'000);
  wall_nsec_ = static_cast<std::uint32_t>(total % 1'000'000'000);
}

void FakeClocks::suspend_ns(std::uint64_t ns) {
  std::lock_guard lock(mutex_);
  cont_ += ns;
  wall_sec_ += static_cast<std::int64_t>(ns / 1'000'000'000);
}

void FakeClocks::set_wall(std::int64_t sec, std::uint32_t nsec) {
  std::lock_guard lock(mutex_);
  wall_sec_ = sec;
  wall_nsec_ = nsec;
}

void FakeClocks::set_timebase(std::optional<Timebase> timebase) {
  std::lock_guard lock(mutex_);
  timebase_ = timebase;
}

void FakeClocks::set_read_gap_ticks(std::uint64_t ticks) {
  std::lock_guard lock(mutex_);
  read_gap_ = ticks;
}

void FakeClocks::set_second_monotonic_read_backwards(std::uint64_t by) {
  std::lock_guard lock(mutex_);
  backwards_ = by;
  backwards_countdown_ = 2;
}

}  // namespace tesmo::fake
