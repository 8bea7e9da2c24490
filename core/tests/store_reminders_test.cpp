#include <gtest/gtest.h>

#include <string>

#include "task_store_fixture.hpp"

namespace tesmo_core::testing {
namespace {

class DueReminderTest : public TaskStoreTest {
 protected:
  std::optional<DueReminder> next(std::int64_t now) {
    auto reminder = store().next_due_reminder(at(now));
    EXPECT_TRUE(reminder.has_value()) << reminder.error();
    return reminder.value_or(std::nullopt);
  }

  void acknowledge(const Uuid& id, std::int64_t due_revision, std::int64_t now) {
    auto done = store().acknowledge_due_reminder(id, due_revision, at(now));
    ASSERT_TRUE(done.has_value()) << done.error();
  }

  void move_due(const Uuid& id, std::optional<std::int64_t> due, std::int64_t now) {
    TaskEdit edit;
    edit.title = task(id).title;
    if (due) edit.due_date = at(*due);
    ASSERT_TRUE(store().update_task(id, edit, at(now)).has_value());
  }
};

TEST_F(DueReminderTest, AnOpenTaskRemindsFromItsDueInstantOn) {
  const Uuid id = create("report", 0, 0, {}, at(100));
  EXPECT_EQ(next(99), std::nullopt);
  EXPECT_EQ(next(100), (DueReminder{id, "report", 0}));  // at or before now
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::InProgress, at(1)).has_value());
  EXPECT_EQ(next(200), (DueReminder{id, "report", 0}));
}

TEST_F(DueReminderTest, TasksThatNeverRemind) {
  create("no due date");
  const Uuid done = create("completed", 0, 0, {}, at(10));
  const Uuid cancelled = create("cancelled", 0, 0, {}, at(10));
  ASSERT_TRUE(store().set_task_status(done, TaskStatus::Completed, at(1)).has_value());
  ASSERT_TRUE(store().set_task_status(cancelled, TaskStatus::Cancelled, at(1)).has_value());
  EXPECT_EQ(next(1000), std::nullopt);

  // Reopened, it reminds again: its due date was never acknowledged.
  ASSERT_TRUE(store().set_task_status(done, TaskStatus::Pending, at(2)).has_value());
  EXPECT_EQ(next(1000)->task_id, done);
}

TEST_F(DueReminderTest, EarliestDueFirstThenSmallerIdOneAtATime) {
  const std::string low = "00000000-0000-4000-8000-000000000001";
  const std::string high = "ffffffff-ffff-4fff-bfff-ffffffffffff";
  for (const auto& id : {high, low}) {
    exec(
        "INSERT INTO tasks (id, project_id, title, due_date, created_at, updated_at) "
        "VALUES (?1, ?2, 'tie', CAST(?3 AS INTEGER), 0, 0)",
        {id, project_.text(), std::to_string(kBase + 50)});
  }
  const Uuid later = create("later", 0, 0, {}, at(60));

  auto first = next(100);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->task_id.text(), low);
  acknowledge(first->task_id, first->due_revision, 100);
  auto second = next(100);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->task_id.text(), high);
  acknowledge(second->task_id, second->due_revision, 100);
  EXPECT_EQ(next(100)->task_id, later);
  acknowledge(later, 0, 100);
  EXPECT_EQ(next(100), std::nullopt);
}

TEST_F(DueReminderTest, AnAcknowledgementHoldsForOneDueRevision) {
  const Uuid id = create("t", 0, 0, {}, at(100));
  acknowledge(id, 0, 150);
  EXPECT_EQ(next(200), std::nullopt);

  // Other edits keep it quiet.
  TaskEdit edit;
  edit.title = "renamed";
  edit.due_date = at(100);
  ASSERT_TRUE(store().update_task(id, edit, at(160)).has_value());
  ASSERT_TRUE(store().set_task_status(id, TaskStatus::InProgress, at(161)).has_value());
  EXPECT_EQ(next(200), std::nullopt);

  // Another passed due date reminds again, with the new revision.
  move_due(id, 120, 170);
  EXPECT_EQ(next(200), (DueReminder{id, "renamed", 1}));
  acknowledge(id, 1, 200);
  EXPECT_EQ(next(200), std::nullopt);
  EXPECT_EQ(scalar("SELECT count(*) FROM reminder_receipts"), 1);  // replaced, not added

  // Away and back to the acknowledged value: the revision moved on, so it reminds again.
  move_due(id, 5000, 210);
  move_due(id, 120, 220);
  EXPECT_EQ(next(300), (DueReminder{id, "renamed", 3}));
}

TEST_F(DueReminderTest, StaleAndPrematureAcknowledgementsWriteNothingAndSucceed) {
  const Uuid id = create("t", 0, 0, {}, at(100));
  const Uuid closed = create("closed", 0, 0, {}, at(100));
  ASSERT_TRUE(store().set_task_status(closed, TaskStatus::Completed, at(1)).has_value());
  move_due(id, 110, 5);  // due revision 1
  struct Case {
    std::string name;
    Uuid task;
    std::int64_t due_revision;
    std::int64_t now;
  };
  const Case cases[] = {
      {"older due revision", id, 0, 200},
      {"newer due revision", id, 2, 200},
      {"not yet due", id, 1, 109},
      {"closed task", closed, 0, 200},
      {"missing task", Uuid::generate_v4(), 0, 200},
  };
  for (const auto& c : cases) {
    acknowledge(c.task, c.due_revision, c.now);
    EXPECT_EQ(scalar("SELECT count(*) FROM reminder_receipts"), 0) << c.name;
  }
  EXPECT_EQ(next(200), (DueReminder{id, "t", 1}));
}

TEST_F(DueReminderTest, RescheduleAndUndoEachMoveTheDueRevision) {
  const Uuid id = create("t", 0, 0, {}, at(100));
  acknowledge(id, 0, 150);
  auto batch = store().batch_reschedule_tasks({id}, at(120), at(160));
  ASSERT_TRUE(batch.has_value()) << batch.error();
  EXPECT_EQ(next(200), (DueReminder{id, "t", 1}));
  ASSERT_TRUE(store().undo_batch_reschedule(*batch, at(120), at(170)).has_value());
  EXPECT_EQ(next(200), (DueReminder{id, "t", 2}));  // back at the acknowledged date, yet a new revision
  acknowledge(id, 2, 200);
  ASSERT_TRUE(store().batch_reschedule_tasks({id}, at(100), at(210)).has_value());  // the same date again
  EXPECT_EQ(due_revision(id), 2);
  EXPECT_EQ(next(300), std::nullopt);
}

TEST_F(DueReminderTest, AMalformedStoredIdFailsTheLookup) {
  exec(
      "INSERT INTO tasks (id, project_id, title, due_date, created_at, updated_at) "
      "VALUES ('NOT-A-UUID', ?1, 'bad', 0, 0, 0)",
      {project_.text()});
  auto reminder = store().next_due_reminder(at(0));
  ASSERT_FALSE(reminder.has_value());
  EXPECT_EQ(reminder.error(), Error::invalid("task id"));
}

// The instant from which next_due_reminder can first name a task it does not name now: the earliest later due
// date of the tasks it could remind of.
TEST_F(DueReminderTest, TheNextDueInstantIsTheEarliestLaterDueDateItCouldRemindOf) {
  auto after = [&](std::int64_t now) -> std::optional<std::int64_t> {
    auto due = store().next_reminder_due_after(at(now));
    EXPECT_TRUE(due.has_value()) << due.error();
    if (!due || !*due) return std::nullopt;
    return (*due)->seconds() - kBase;
  };
  EXPECT_EQ(after(0), std::nullopt) << "no tasks";
  create("no due date");
  const Uuid closed = create("closed", 0, 0, {}, at(50));
  ASSERT_TRUE(store().set_task_status(closed, TaskStatus::Completed, at(1)).has_value());
  EXPECT_EQ(after(0), std::nullopt) << "neither a task without a due date nor a closed one";

  const Uuid later = create("later", 0, 0, {}, at(300));
  const Uuid sooner = create("sooner", 0, 0, {}, at(200));
  EXPECT_EQ(after(0), 200);
  EXPECT_EQ(after(199), 200);
  EXPECT_EQ(after(200), 300) << "due at now is no longer after it";
  EXPECT_EQ(after(300), std::nullopt);
  EXPECT_EQ(next(199), std::nullopt);
  EXPECT_EQ(next(200)->task_id, sooner);

  // An acknowledged due date is passed over until the due date moves.
  acknowledge(sooner, 0, 250);
  EXPECT_EQ(after(0), 300);
  move_due(sooner, 260, 270);
  EXPECT_EQ(after(0), 260);
  ASSERT_TRUE(store().set_task_status(later, TaskStatus::Cancelled, at(280)).has_value());
  EXPECT_EQ(after(260), std::nullopt);
}

}  // namespace
}  // namespace tesmo_core::testing
