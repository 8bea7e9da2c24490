// Batch rescheduling of open tasks with one receipt per task, and its undo. The receipts, not the snapshots
// the caller sends back, decide whether an undo is still allowed.

#include <string>
#include <unordered_set>
#include <vector>

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

namespace {

constexpr std::string_view kTaskNoun = "task";

Result<void> write_due_date(sqlite::Connection& connection, const std::string& task_id,
                            const std::optional<time::Timestamp>& due_date, time::Timestamp updated_at) {
  auto update = connection.prepare("UPDATE tasks SET due_date = ?2, updated_at = ?3 WHERE id = ?1");
  if (!update) return std::unexpected(update.error());
  update->bind(1, task_id).bind(2, due_date).bind(3, updated_at);
  return update->run();
}

}  // namespace

Result<std::vector<TaskRescheduleSnapshot>> Store::batch_reschedule_tasks(
    const std::vector<Uuid>& task_ids, std::optional<time::Timestamp> due_date, time::Timestamp now) {
  if (task_ids.empty()) return std::vector<TaskRescheduleSnapshot>{};

  return sqlite::write_transaction(connection(), [&]() -> Result<std::vector<TaskRescheduleSnapshot>> {
    std::vector<TaskRescheduleSnapshot> snapshots;
    std::unordered_set<Uuid> handled;
    for (const Uuid& id : task_ids) {
      if (!handled.insert(id).second) continue;
      auto task = query_task(connection(), id);
      if (!task) return std::unexpected(task.error());
      if (!*task) return std::unexpected(Error::not_found(kTaskNoun));
      if (!(*task)->is_open()) return std::unexpected(Error::invalid("reschedule closed task"));
      auto updated_at = later_updated_at(now, (*task)->updated_at.seconds());
      if (!updated_at) return std::unexpected(updated_at.error());

      const std::string id_str = id.text();
      if (auto done = write_due_date(connection(), id_str, due_date, *updated_at); !done) {
        return std::unexpected(done.error());
      }
      {
        // Only the latest batch of a task can be undone.
        auto clear = connection().prepare("DELETE FROM reschedule_receipts WHERE task_id = ?1");
        if (!clear) return std::unexpected(clear.error());
        clear->bind(1, id_str);
        if (auto done = clear->run(); !done) return std::unexpected(done.error());
      }
      std::string token = new_id_text();
      {
        // The revision is read in the same statement, so the receipt holds the value after the update above.
        auto insert = connection().prepare(
            "INSERT INTO reschedule_receipts (token, task_id, revision, previous_due_date, expected_due_date) "
            "SELECT ?1, task_id, revision, ?3, ?4 FROM task_revisions WHERE task_id = ?2");
        if (!insert) return std::unexpected(insert.error());
        insert->bind(1, token).bind(2, id_str).bind(3, (*task)->due_date).bind(4, due_date);
        if (auto done = insert->run(); !done) return std::unexpected(done.error());
        // Without its revision row a task would get no receipt, and a snapshot without one could never undo.
        if (insert->changes() != 1) return std::unexpected(Error::query_returned_no_rows());
      }
      snapshots.push_back(TaskRescheduleSnapshot{id, (*task)->due_date, (*task)->updated_at, std::move(token)});
    }
    return snapshots;
  });
}

Result<void> Store::undo_batch_reschedule(const std::vector<TaskRescheduleSnapshot>& snapshots,
                                          std::optional<time::Timestamp> expected_due_date, time::Timestamp now) {
  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    for (const auto& snapshot : snapshots) {
      auto task = query_task(connection(), snapshot.task_id);
      if (!task) return std::unexpected(task.error());
      if (!*task) return std::unexpected(Error::not_found(kTaskNoun));

      const std::string id_str = snapshot.task_id.text();
      bool receipt_matches = false;
      {
        auto receipt = connection().prepare(
            "SELECT 1 FROM reschedule_receipts AS r JOIN task_revisions AS v ON v.task_id = r.task_id "
            "WHERE r.token = ?1 AND r.task_id = ?2 AND r.revision = v.revision "
            "AND r.previous_due_date IS ?3 AND r.expected_due_date IS ?4");
        if (!receipt) return std::unexpected(receipt.error());
        receipt->bind(1, snapshot.token)
            .bind(2, id_str)
            .bind(3, snapshot.previous_due_date)
            .bind(4, expected_due_date);
        auto found = receipt->step();
        if (!found) return std::unexpected(found.error());
        receipt_matches = *found;
      }
      if (!receipt_matches || !(*task)->is_open() || (*task)->due_date != expected_due_date) {
        return std::unexpected(Error::invalid("task changed since reschedule"));
      }
      auto updated_at = later_updated_at(now, (*task)->updated_at.seconds());
      if (!updated_at) return std::unexpected(updated_at.error());
      if (auto done = write_due_date(connection(), id_str, snapshot.previous_due_date, *updated_at); !done) {
        return done;
      }
      auto consume = connection().prepare("DELETE FROM reschedule_receipts WHERE token = ?1");
      if (!consume) return std::unexpected(consume.error());
      consume->bind(1, snapshot.token);
      if (auto done = consume->run(); !done) return done;
    }
    return {};
  });
}

}  // namespace tesmo_core::store
