#include "tesmo_core/time.hpp"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <exception>

#include "unicode_text.hpp"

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

constexpr std::string_view kReportDateNoun = "report date";
constexpr std::string_view kDayBoundaryNoun = "report day boundary";
constexpr std::string_view kDueDateNoun = "due date";
constexpr std::string_view kDueTimeNoun = "due time";
constexpr std::string_view kDueBoundaryNoun = "due date boundary";
constexpr std::int64_t kSecondsPerDay = 86400;
constexpr std::int64_t kDefaultDueTimeOfDay = 23 * 3600 + 59 * 60;
constexpr LocalDate kLastReportDate{std::chrono::year(9999), std::chrono::month(12), std::chrono::day(30)};

std::int64_t days_since_epoch(LocalDate date) {
  return std::chrono::sys_days(date).time_since_epoch().count();
}

std::optional<LocalDate> date_from_days(std::int64_t days) {
  // Keep well inside what the calendar types can hold so the conversion itself never wraps.
  constexpr std::int64_t kLimit = 11'000'000;  // about ±30000 years
  if (days < -kLimit || days > kLimit) return std::nullopt;
  LocalDate date{std::chrono::sys_days(std::chrono::days(days))};
  if (!date.ok()) return std::nullopt;
  return date;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// An unsigned decimal number with at most one leading '+', no other character, fitting in 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// "H:M" with hour 0..23 and minute 0..59, as seconds after midnight.
std::optional<std::int64_t> parse_time_of_day(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto hour = parse_u32(text.substr(0, colon));
  const auto minute = parse_u32(text.substr(colon + 1));  // a second ':' makes this fail
  if (!hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  return std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60;
}

// Writes `value` (below 10^width) as exactly `width` decimal digits.
void put_digits(char* at, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    at[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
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
  const int year = static_cast<int>(date.year());
  const unsigned month = static_cast<unsigned>(date.month());
  const unsigned day = static_cast<unsigned>(date.day());
  // Every report date has a four-digit year; the text is written directly, as it is asked for by the thousand.
  if (year < 0 || year > 9999 || month > 99 || day > 99) {
    return fmt::format("{:04}-{:02}-{:02}", year, month, day);
  }
  std::string text(10, '-');
  put_digits(text.data(), static_cast<unsigned>(year), 4);
  put_digits(text.data() + 5, month, 2);
  put_digits(text.data() + 8, day, 2);
  return text;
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

std::optional<ReportZone> ReportZone::find(std::string_view iana_name) {
  try {
    return ReportZone(date::locate_zone(iana_name));
  } catch (...) {
    // An unknown name or an unreadable zone database: the caller decides what that means.
    return std::nullopt;
  }
}

std::string_view ReportZone::name() const { return zone_->name(); }

std::optional<std::int64_t> ReportZone::local_to_utc(std::int64_t local_seconds) const {
  try {
    const date::local_seconds local{std::chrono::seconds(local_seconds)};
    const date::local_info info = zone_->get_info(local);
    switch (info.result) {
      case date::local_info::unique:
      case date::local_info::ambiguous:  // `first` is the earlier of the two readings
        return local_seconds - info.first.offset.count();
      case date::local_info::nonexistent:  // clocks jumped forward: the instant the new offset begins
        return info.second.begin.time_since_epoch().count();
    }
  } catch (...) {
  }
  return std::nullopt;
}

Result<LocalText> ReportZone::format_local(Timestamp at) const {
  try {
    const date::sys_seconds sys{std::chrono::seconds(at.seconds())};
    const std::int64_t local = zone_->to_local(sys).time_since_epoch().count();
    const std::int64_t days = floor_div(local, kSecondsPerDay);
    const auto date = date_from_days(days);
    if (!date) return std::unexpected(Error::invalid(kTimestampNoun));
    const std::int64_t time_of_day = local - days * kSecondsPerDay;
    std::string time(5, ':');
    put_digits(time.data(), static_cast<unsigned>(time_of_day / 3600), 2);
    put_digits(time.data() + 3, static_cast<unsigned>(time_of_day / 60 % 60), 2);
    return LocalText{format_date(*date), std::move(time)};
  } catch (...) {
    return std::unexpected(Error::invalid(kTimestampNoun));
  }
}

Result<std::int64_t> ReportZone::start_of_day(LocalDate date) const {
  if (!date.ok()) return std::unexpected(Error::invalid(kDayBoundaryNoun));
  const auto utc = local_to_utc(days_since_epoch(date) * kSecondsPerDay);
  if (!utc) return std::unexpected(Error::invalid(kDayBoundaryNoun));
  return *utc;
}

Result<Interval> ReportZone::bounds(LocalDate date) const {
  if (!date.ok() || date > kLastReportDate) return std::unexpected(Error::invalid(kReportDateNoun));
  const auto next = date_from_days(days_since_epoch(date) + 1);
  if (!next) return std::unexpected(Error::invalid(kReportDateNoun));
  const auto start = start_of_day(date);
  if (!start) return std::unexpected(start.error());
  const auto end = start_of_day(*next);
  if (!end) return std::unexpected(end.error());
  if (!in_range(*start) || !in_range(*end) || *start >= *end) {
    return std::unexpected(Error::invalid(kReportDateNoun));
  }
  return *Interval::create(*start, *end);
}

Result<LocalDate> ReportZone::day_at(Timestamp at) const {
  std::optional<LocalDate> date;
  try {
    const date::sys_seconds sys{std::chrono::seconds(at.seconds())};
    date = date_from_days(floor_div(zone_->to_local(sys).time_since_epoch().count(), kSecondsPerDay));
  } catch (...) {
  }
  if (!date) return std::unexpected(Error::invalid(kTimestampNoun));
  // The local calendar date is the answer except when a day does not begin at local midnight (a gap over
  // midnight moves the boundary); stepping settles on the report day that really holds the instant.
  for (;;) {
    const auto day = bounds(*date);
    if (!day) return std::unexpected(day.error());
    std::int64_t step = 0;
    if (at < day->start()) {
      step = -1;
    } else if (at >= day->end()) {
      step = 1;
    } else {
      return *date;
    }
    date = date_from_days(days_since_epoch(*date) + step);
    if (!date) return std::unexpected(Error::invalid(kReportDateNoun));
  }
}

Result<std::vector<DaySlice>> ReportZone::slices(Interval interval) const {
  std::vector<DaySlice> pieces;
  if (interval.start() >= interval.end()) return pieces;
  Timestamp cursor = interval.start();
  for (;;) {
    const auto date = day_at(cursor);
    if (!date) return std::unexpected(date.error());
    const auto day = bounds(*date);
    if (!day) return std::unexpected(day.error());
    const Timestamp piece_end = std::min(day->end(), interval.end());
    if (piece_end <= cursor) return std::unexpected(Error::invalid(kIntervalNoun));
    pieces.push_back(DaySlice{*date, cursor, piece_end});
    cursor = piece_end;
    if (day->end() >= interval.end()) return pieces;
  }
}

Result<Timestamp> ReportZone::parse_local_due(std::string_view date_text,
                                              std::optional<std::string_view> time_text) const {
  const auto date = parse_date(text::trim_white_space(date_text));
  if (!date) return std::unexpected(Error::invalid(kDueDateNoun));
  std::int64_t time_of_day = kDefaultDueTimeOfDay;
  const std::string_view time = time_text ? text::trim_white_space(*time_text) : std::string_view{};
  if (!time.empty()) {
    const auto parsed = parse_time_of_day(time);
    if (!parsed) return std::unexpected(Error::invalid(kDueTimeNoun));
    time_of_day = *parsed;
  }
  const auto utc = local_to_utc(days_since_epoch(*date) * kSecondsPerDay + time_of_day);
  if (!utc) return std::unexpected(Error::invalid(kDueBoundaryNoun));
  return Timestamp::create(*utc);
}

}  // namespace tesmo_core::time
