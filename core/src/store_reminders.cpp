// Due reminders: which open task to remind about next, and the receipt that keeps it quiet until its due date
// changes. Receipts are bound to the task's due revision, a counter the database advances on every change of
// the due date, so an acknowledgement never silences a later due date.

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

Result<std::optional<DueReminder>> Store::next_due_reminder(time::Timestamp now) {
  // There is no index on due_date, so this scans the tasks; the cheap integer test comes first so that only
  // overdue tasks pay for the status test and the two lookups. A NULL due date never passes "<=". A task has at
  // most one receipt (keyed by its id, whose column is never NULL), so the outer join keeps exactly the tasks
  // whose current due date has none, as NOT EXISTS would, without running a subquery for every overdue task.
  auto row = connection().prepare(
      "SELECT t.id, t.title, v.due_revision FROM tasks AS t JOIN task_revisions AS v ON v.task_id = t.id "
      "LEFT JOIN reminder_receipts AS k "
      "ON k.task_id = t.id AND k.due_date = t.due_date AND k.revision = v.due_revision "
      "WHERE t.due_date <= ?1 AND t.status NOT IN ('completed', 'cancelled') AND k.task_id IS NULL "
      "ORDER BY t.due_date ASC, t.id ASC LIMIT 1");
  if (!row) return std::unexpected(row.error());
  row->bind(1, now);
  auto found = row->step();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<DueReminder>{};
  auto id = Uuid::parse(row->column_text(0), "task id");
  if (!id) return std::unexpected(id.error());
  return std::optional<DueReminder>(DueReminder{*id, row->column_text(1), row->column_int64(2)});
}

Result<std::optional<time::Timestamp>> Store::next_reminder_due_after(time::Timestamp now) {
  // The same tasks next_due_reminder looks for, due later than now: the first of them is where its answer
  // can change without a write.
  auto row = connection().prepare(
      "SELECT min(t.due_date) FROM tasks AS t JOIN task_revisions AS v ON v.task_id = t.id "
      "LEFT JOIN reminder_receipts AS k "
      "ON k.task_id = t.id AND k.due_date = t.due_date AND k.revision = v.due_revision "
      "WHERE t.due_date > ?1 AND t.status NOT IN ('completed', 'cancelled') AND k.task_id IS NULL");
  if (!row) return std::unexpected(row.error());
  row->bind(1, now);
  if (auto found = row->step_row(); !found) return std::unexpected(found.error());
  if (row->is_null(0)) return std::optional<time::Timestamp>{};
  auto due = time::Timestamp::create(row->column_int64(0));
  if (!due) return std::unexpected(due.error());
  return std::optional<time::Timestamp>(*due);
}

Result<void> Store::acknowledge_due_reminder(const Uuid& task_id, std::int64_t due_revision, time::Timestamp now) {
  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    // The conditions live in the statement itself, so an acknowledgement applies only to the due date that was
    // shown; a stale or premature one writes nothing and still succeeds.
    auto upsert = connection().prepare(
        "INSERT INTO reminder_receipts (task_id, due_date, revision) "
        "SELECT t.id, t.due_date, v.due_revision FROM tasks AS t JOIN task_revisions AS v ON v.task_id = t.id "
        "WHERE t.id = ?1 AND v.due_revision = ?2 AND t.due_date IS NOT NULL AND t.due_date <= ?3 "
        "AND t.status IN ('pending', 'in_progress') "
        "ON CONFLICT (task_id) DO UPDATE SET due_date = excluded.due_date, revision = excluded.revision");
    if (!upsert) return std::unexpected(upsert.error());
    upsert->bind(1, task_id.text()).bind(2, due_revision).bind(3, now);
    return upsert->run();
  });
}

}  // namespace tesmo_core::store
