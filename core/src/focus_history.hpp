#pragma once
// Connection-level pieces of focus history that the store's writers share: the overlap test against stored
// sessions, the screen-activity coverage check of a backfill, and the insertion of one session row. They run
// inside the caller's write transaction.

#include <optional>
#include <string>
#include <string_view>

#include "sqlite.hpp"
#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::focus {

// Whether [start, end) overlaps a stored session. Sessions never overlap, so the one session with the latest
// start before `end` decides; touching sessions do not overlap.
Result<bool> overlaps_focus(sqlite::Connection& connection, time::Timestamp start, time::Timestamp end);

// Nothing when the screen activity rows form one unbroken chain of focused, non-idle activity of a single
// continuity id from at or before `start` to at or after `end`; BackfillGap otherwise (no rows included).
Result<void> verify_coverage(sqlite::Connection& connection, time::Timestamp start, time::Timestamp end);

// One finished session to store. Ids are lower-case hyphenated text; a task id needs its project id.
struct SessionRow {
  std::optional<std::string> task_id;
  std::optional<std::string> project_id;
  time::Interval interval;
  std::string_view source;            // "timer" or "backfill"
  std::optional<std::string> note;    // stored as given; absent is NULL
  time::Timestamp created_at;         // never before the interval's end
};

// Inserts the session under a new random id, filed under the report day of its start, and returns the id. It
// neither checks overlaps (the schema refuses them with "overlapping focus session") nor refreshes summaries:
// the caller refreshes every day of `zone.slices(interval)`.
Result<Uuid> insert_session(sqlite::Connection& connection, const time::ReportZone& zone, const SessionRow& row);

}  // namespace tesmo_core::focus
