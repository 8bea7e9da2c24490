#include "runtime/clock_reading.hpp"

#include "runtime/core_errors.hpp"

namespace tesmo {

std::optional<std::uint64_t> ticks_to_ns(std::uint64_t ticks, Timebase timebase) {
  if (timebase.denom == 0) return std::nullopt;
  unsigned __int128 product = static_cast<unsigned __int128>(ticks) * timebase.numer;
  unsigned __int128 ns = product / timebase.denom;
  if (ns > UINT64_MAX) return UINT64_MAX;
  return static_cast<std::uint64_t>(ns);
}

std::optional<std::uint64_t> SuspendedTimeReader::read(Clocks& clocks) {
  if (!timebase_read_) {
    timebase_ = clocks.timebase();
    if (timebase_ && timebase_->denom == 0) timebase_.reset();
    timebase_read_ = true;
  }
  if (!timebase_) return std::nullopt;
  std::uint64_t t0 = clocks.monotonic_ticks();
  std::uint64_t c = clocks.continuous_ticks();
  std::uint64_t t1 = clocks.monotonic_ticks();
  if (t1 < t0) return std::nullopt;
  auto window = ticks_to_ns(t1 - t0, *timebase_);
  if (!window || *window >= kSuspendedReadWindowNs) return std::nullopt;
  std::uint64_t mid = t0 + (t1 - t0) / 2;
  std::uint64_t ticks = c > mid ? c - mid : 0;
  return ticks_to_ns(ticks, *timebase_);
}

std::expected<std::int64_t, std::string> wall_seconds(Clocks& clocks) {
  WallReading wall = clocks.wall();
  if (wall.sec < 0) return std::unexpected(std::string("system_clock_invalid"));
  auto ts = tesmo_core::time::Timestamp::create(wall.sec);
  if (!ts) return std::unexpected(map_core_err(ts.error()));
  return wall.sec;
}

std::expected<tesmo_core::time::Timestamp, std::string> wall_now(Clocks& clocks) {
  auto sec = wall_seconds(clocks);
  if (!sec) return std::unexpected(sec.error());
  auto ts = tesmo_core::time::Timestamp::create(*sec);
  if (!ts) return std::unexpected(map_core_err(ts.error()));
  return *ts;
}

}  // namespace tesmo
