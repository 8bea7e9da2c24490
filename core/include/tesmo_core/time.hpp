#pragma once
// Instants are UTC seconds; calendar days are local days of one report zone. Everything here is pure:
// no clock is read, and the zone database is the system's.

#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tesmo_core/error.hpp"

namespace date {
class time_zone;
}

namespace tesmo_core::time {

// A proleptic Gregorian calendar date; its text form is "%Y-%m-%d".
using LocalDate = std::chrono::year_month_day;

// Seconds since 1970-01-01T00:00:00Z, always within 0..253402300799 (9999-12-31T23:59:59Z).
class Timestamp {
 public:
  static constexpr std::int64_t kMinSeconds = 0;
  static constexpr std::int64_t kMaxSeconds = 253402300799;

  constexpr Timestamp() = default;  // the epoch
  // Refuses any value outside the range with Invalid "UTC timestamp".
  static Result<Timestamp> create(std::int64_t seconds);

  constexpr std::int64_t seconds() const { return seconds_; }
  auto operator<=>(const Timestamp&) const = default;

 private:
  explicit constexpr Timestamp(std::int64_t seconds) : seconds_(seconds) {}
  std::int64_t seconds_ = 0;
};

// The half-open span [start, end), start < end.
class Interval {
 public:
  // start >= end is Invalid "interval".
  static Result<Interval> create(Timestamp start, Timestamp end);
  // start >= end is Invalid "interval"; then either end outside the valid range is Invalid "UTC timestamp".
  static Result<Interval> create(std::int64_t start, std::int64_t end);

  constexpr Timestamp start() const { return start_; }
  constexpr Timestamp end() const { return end_; }
  constexpr std::int64_t duration_sec() const { return end_.seconds() - start_.seconds(); }
  bool operator==(const Interval&) const = default;

 private:
  constexpr Interval(Timestamp start, Timestamp end) : start_(start), end_(end) {}
  Timestamp start_;
  Timestamp end_;
};

// "%Y-%m-%d", e.g. "2024-03-05".
std::string format_date(LocalDate date);
// Exactly a four-digit year, '-', a month of one or two digits, '-', a day of one or two digits, naming a
// real date; no white space. Anything else gives nothing.
std::optional<LocalDate> parse_date(std::string_view text);

// The local date and time-of-day texts of an instant.
struct LocalText {
  std::string date;  // "%Y-%m-%d"
  std::string time;  // "%H:%M"
  bool operator==(const LocalText&) const = default;
};

// One piece of an interval that lies within a single report day.
struct DaySlice {
  LocalDate date;
  Timestamp start;
  Timestamp end;
  bool operator==(const DaySlice&) const = default;
};

// One IANA zone of the system zone database that assigns instants to local days.
class ReportZone {
 public:
  // Looks a zone up by its IANA name, e.g. "Asia/Shanghai"; nothing when the zone database lacks it.
  static std::optional<ReportZone> find(std::string_view iana_name);

  // The display form: the IANA name.
  std::string_view name() const;

  // Local date and "%H:%M" time of an instant. Invalid "UTC timestamp".
  Result<LocalText> format_local(Timestamp at) const;
  // UTC seconds of local midnight of the date, not limited to the Timestamp range. A midnight that falls in a
  // gap becomes the first instant after the gap. Invalid "report day boundary".
  Result<std::int64_t> start_of_day(LocalDate date) const;
  // The report day of the date: [start_of_day(date), start_of_day(date + 1)). Invalid "report date" (from
  // 9999-12-31 on, or outside the Timestamp range), or the error of start_of_day.
  Result<Interval> bounds(LocalDate date) const;
  // The local date whose report day contains the instant. Invalid "UTC timestamp", "report date", or the
  // errors of bounds.
  Result<LocalDate> day_at(Timestamp at) const;
  // The interval cut at report-day boundaries, in time order, covering it exactly.
  Result<std::vector<DaySlice>> slices(Interval interval) const;
  // A due instant from typed text: the trimmed date "%Y-%m-%d" and an optional "H:M" time (23:59 when absent
  // or blank). Invalid "due date", "due time", "due date boundary" or "UTC timestamp".
  Result<Timestamp> parse_local_due(std::string_view date_text, std::optional<std::string_view> time_text) const;

  bool operator==(const ReportZone& other) const { return zone_ == other.zone_; }

 private:
  explicit ReportZone(const date::time_zone* zone) : zone_(zone) {}
  // Local seconds (wall clock read as if UTC) to UTC seconds: the earlier instant of a repeated time, the first
  // instant after a gap; nothing when the zone cannot place it.
  std::optional<std::int64_t> local_to_utc(std::int64_t local_seconds) const;

  const date::time_zone* zone_;
};

}  // namespace tesmo_core::time
