#include "tesmo_core/time.hpp"

#include <fmt/format.h>

namespace tesmo_core::time {

namespace {
constexpr std::string_view kTimestampNoun = "UTC timestamp";
constexpr std::string_view kIntervalNoun = "interval";

bool in_range(std::int64_t seconds) {
  return seconds >= Timestamp::kMinSeconds && seconds <= Timestamp::kMaxSeconds;
}

// Reads exactly `min_digits`..`max_digits` decimal digits from the front of text.
std::optional<unsigned> take_digits(std::string_view& text, std::size_t min_digits, std::size_t max_digits) {
  std::size_t n = 0;
  unsigned value = 0;
  while (n < text.size() && n < max_digits && text[n] >= '0' && text[n] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[n] - '0');
    ++n;
  }
  if (n < min_digits) return std::nullopt;
  text.remove_prefix(n);
  return value;
}

bool take_char(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}
}  // namespace

Result<Timestamp> Timestamp::create(std::int64_t seconds) {
  if (!in_range(seconds)) return std::unexpected(Error::invalid(kTimestampNoun));
  return Timestamp(seconds);
}

Result<Interval> Interval::create(Timestamp start, Timestamp end) {
  if (start >= end) return std::unexpected(Error::invalid(kIntervalNoun));
  return Interval(start, end);
}

Result<Interval> Interval::create(std::int64_t start, std::int64_t end) {
  if (start >= end) return std::unexpected(Error::invalid(kIntervalNoun));
  auto s = Timestamp::create(start);
  if (!s) return std::unexpected(s.error());
  auto e = Timestamp::create(end);
  if (!e) return std::unexpected(e.error());
  return Interval(*s, *e);
}

std::string format_date(LocalDate date) {
  return fmt::format("{:04}-{:02}-{:02}", static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                     static_cast<unsigned>(date.day()));
}

std::optional<LocalDate> parse_date(std::string_view text) {
  auto year = take_digits(text, 4, 4);
  if (!year || !take_char(text, '-')) return std::nullopt;
  auto month = take_digits(text, 1, 2);
  if (!month || !take_char(text, '-')) return std::nullopt;
  auto day = take_digits(text, 1, 2);
  if (!day || !text.empty()) return std::nullopt;
  LocalDate date{std::chrono::year(static_cast<int>(*year)), std::chrono::month(*month), std::chrono::day(*day)};
  if (!date.ok()) return std::nullopt;
  return date;
}

}  // namespace tesmo_core::time
