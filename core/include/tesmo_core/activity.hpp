#pragma once
// Screen activity: what the screen tracker hands to the store for one sample, and what a window of stored rows
// reads back as. The store cuts each sample at report-day boundaries and merges every piece into the row it
// continues, so one unchanged observation grows a single row per day.

#include <cstdint>
#include <string>
#include <vector>

#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::activity {

// One sample of the frontmost application, as the screen tracker observed it.
struct ActivitySample {
  time::Interval interval;   // the seconds sampled, [start, end)
  Uuid continuity_id;        // one unbroken observation; rows of different observations never merge
  std::string app_id;        // trimmed by the store; blank or containing NUL is refused
  std::string app_name;      // trimmed by the store; blank or containing NUL is refused
  Category category;
  ActivityCategory activity_category;
  bool is_afk = false;
};

// The rows of a window of report days ending today, with the window's first and last day as "%Y-%m-%d".
struct ScreenActivityWindow {
  std::vector<ScreenActivityRecord> rows;
  std::string first_day;
  std::string last_day;

  bool operator==(const ScreenActivityWindow&) const = default;
};

// The seconds of a list of rows, as a report sums them: whole stored durations of the rows overlapping a range.
struct ScreenActivityTotals {
  std::int64_t active_sec = 0;  // rows that are not idle
  std::int64_t focus_sec = 0;   // of those, the rows of category focus
  std::int64_t afk_sec = 0;     // idle rows

  bool operator==(const ScreenActivityTotals&) const = default;
};

// The longest window of days a screen activity window reads.
inline constexpr std::uint32_t kMaxWindowDays = 90;

}  // namespace tesmo_core::activity
