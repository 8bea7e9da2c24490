#pragma once
// Connection-level pieces of screen activity recording, shared by the store methods and the backfill check.
// They run inside the caller's write transaction.

#include "sqlite.hpp"
#include "tesmo_core/activity.hpp"
#include "tesmo_core/error.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::activity {

// Writes one per-day piece [start, end) of a sample whose application id and name are already trimmed and
// checked: extends or moves back the matching row it touches, fuses the two matching rows it joins, or inserts a
// new row. A matching row has the same day, continuity id, application id and name, categories and idle flag.
Result<void> record_slice(sqlite::Connection& connection, const ActivitySample& sample, time::LocalDate day,
                          time::Timestamp start, time::Timestamp end);

}  // namespace tesmo_core::activity
