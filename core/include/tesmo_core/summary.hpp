#pragma once
// Daily summaries: the per-report-day cache of focused time, completed tasks and screen time, and the
// heatmap read-outs. The cache is kept exact by the writers: every store method that changes a fact calls
// `refresh_day` (or `refresh_interval_days`) for each report day it touched, inside its own write transaction.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::sqlite {
class Connection;
}

namespace tesmo_core::summary {

// One report day's totals.
struct DailySummary {
  time::LocalDate date;
  std::int64_t focus_sec = 0;            // focus sessions clipped to the day
  std::int64_t tasks_completed = 0;      // completed tasks whose completion instant lies in the day
  std::int64_t screen_active_sec = 0;    // non-idle screen activity clipped to the day
  std::int64_t screen_focus_sec = 0;     // the part of it in category focus (1)
  std::int64_t screen_distract_sec = 0;  // the part of it in category distraction (-1)
  std::int64_t heatmap_level = 0;        // 0..4 from focus_sec: 1800, 5400, 10800, 18000 seconds

  bool operator==(const DailySummary&) const = default;
};

// One cell of the 84-day heatmap. level: -1 after today, -2 up to today without a summary, otherwise the
// completed tasks capped at 3.
struct HeatmapCell {
  std::string date;  // "%Y-%m-%d"
  std::int64_t tasks_completed = 0;
  std::int64_t focus_sec = 0;
  std::int64_t level = 0;

  bool operator==(const HeatmapCell&) const = default;
};

// The last N report days up to today.
struct SummaryWindow {
  std::string from;  // "%Y-%m-%d"
  std::string to;    // today, "%Y-%m-%d"
  std::vector<DailySummary> summaries;

  bool operator==(const SummaryWindow&) const = default;
};

// The level that focused seconds reach: 0 below 30 minutes, 1 from 30 minutes, 2 from 90, 3 from 3 hours,
// 4 from 5 hours.
std::int64_t heatmap_level_of(std::int64_t focus_sec);

// The day's totals computed from the facts; nothing when the day has no focus, no completion and no active
// screen time. The aggregates are cached statements of the connection.
Result<std::optional<DailySummary>> calculate_day(sqlite::Connection& connection, const time::ReportZone& zone,
                                                  time::LocalDate date);

// Recomputes one day and writes (update, else insert) or deletes its row. Opens no transaction: call it inside
// the caller's write transaction, after changing the facts.
Result<void> refresh_day(sqlite::Connection& connection, const time::ReportZone& zone, time::LocalDate date,
                         time::Timestamp updated_at);

// refresh_day for every report day that the interval spans (the dates of `slices`), in order.
Result<void> refresh_interval_days(sqlite::Connection& connection, const time::ReportZone& zone,
                                   time::Interval interval, time::Timestamp updated_at);

// Every report day touched by a focus session, a non-idle screen activity or a task completion, ascending.
Result<std::set<time::LocalDate>> summary_days(sqlite::Connection& connection, const time::ReportZone& zone);

// Compares the stored cache with a full recomputation; any difference (values, a missing row, a row for a day
// without facts) is InconsistentCache "daily summary". `updated_at` is not compared.
Result<void> validate_cache(sqlite::Connection& connection, const time::ReportZone& zone);

}  // namespace tesmo_core::summary
