#include "shell/clock_reading.hpp"

namespace tesmo {

namespace {
// 9999-12-31T23:59:59Z, the last instant the store keeps.
constexpr std::int64_t kMaxTimestamp = 253402300799;
}  // namespace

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
  if (wall.sec > kMaxTimestamp) return std::unexpected(std::string("invalid:UTC timestamp"));
  return wall.sec;
}

}  // namespace tesmo
