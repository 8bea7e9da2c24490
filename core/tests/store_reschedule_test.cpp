#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "task_store_fixture.hpp"

namespace tesmo_core::testing {
namespace {

class RescheduleTest : public TaskStoreTest {
 protected:
  std::optional<time::Timestamp> due(const Uuid& id) { return task(id).due_date; }
  std::int64_t receipts() { return scalar("SELECT count(*) FROM reschedule_receipts").value_or(-1); }
};

TEST_F(RescheduleTest, AnEmptyBatchReturnsNothing) {
  auto snapshots = store().batch_reschedule_tasks({}, at(10), at(0));
  ASSERT_TRUE(snapshots.has_value()) << snapshots.error();
  EXPECT_TRUE(snapshots->empty());
}

TEST_F(RescheduleTest, BatchWritesOneReceiptPerDistinctTaskInFirstOccurrenceOrder) {
  const Uuid a = create("a", 0, 0, {}, at(100));
  const Uuid b = create("b", 0, 0);
  exec("UPDATE tasks SET updated_at = updated_at + 500 WHERE id = ?1", {b.text()});  // a future updated_at
  auto snapshots = store().batch_reschedule_tasks({b, a, b}, at(1000), at(20));
  ASSERT_TRUE(snapshots.has_value()) << snapshots.error();
  ASSERT_EQ(snapshots->size(), 2u);
  EXPECT_EQ((*snapshots)[0].task_id, b);
  EXPECT_EQ((*snapshots)[0].previous_due_date, std::nullopt);
  EXPECT_EQ((*snapshots)[0].previous_updated_at, at(500));
  EXPECT_EQ((*snapshots)[1].task_id, a);
  EXPECT_EQ((*snapshots)[1].previous_due_date, at(100));
  EXPECT_EQ((*snapshots)[1].previous_updated_at, at(0));
  EXPECT_NE((*snapshots)[0].token, (*snapshots)[1].token);
  EXPECT_TRUE(Uuid::parse((*snapshots)[0].token, "token").has_value());

  EXPECT_EQ(due(a), at(1000));
  EXPECT_EQ(due(b), at(1000));
  EXPECT_EQ(task(a).updated_at, at(20));
  EXPECT_EQ(task(b).updated_at, at(500));  // never moves back
  EXPECT_EQ(receipts(), 2);
  // The receipt holds the revision after the batch's own update.
  EXPECT_EQ(scalar("SELECT revision FROM reschedule_receipts WHERE task_id = ?1", {b.text()}), revision(b));
}

TEST_F(RescheduleTest, AClosedOrMissingTaskFailsTheWholeBatch) {
  const Uuid open = create("open", 0, 0, {}, at(100));
  const Uuid done = create("done");
  const Uuid cancelled = create("cancelled");
  ASSERT_TRUE(store().set_task_status(done, TaskStatus::Completed, at(1)).has_value());
  ASSERT_TRUE(store().set_task_status(cancelled, TaskStatus::Cancelled, at(1)).has_value());
  struct Case {
    Uuid bad;
    Error expected;
  };
  const Case cases[] = {
      {done, Error::invalid("reschedule closed task")},
      {cancelled, Error::invalid("reschedule closed task")},
      {Uuid::generate_v4(), Error::not_found("task")},
  };
  for (const auto& c : cases) {
    auto snapshots = store().batch_reschedule_tasks({open, c.bad}, at(999), at(10));
    ASSERT_FALSE(snapshots.has_value());
    EXPECT_EQ(snapshots.error(), c.expected);
    EXPECT_EQ(due(open), at(100));
    EXPECT_EQ(task(open).updated_at, at(0));
    EXPECT_EQ(receipts(), 0);
  }
}

TEST_F(RescheduleTest, UndoRestoresEveryPreviousDueDateOnce) {
  const Uuid a = create("a", 0, 0, {}, at(100));
  const Uuid b = create("b");  // no due date
  auto snapshots = store().batch_reschedule_tasks({a, b}, at(5000), at(10));
  ASSERT_TRUE(snapshots.has_value()) << snapshots.error();

  ASSERT_TRUE(store().undo_batch_reschedule(*snapshots, at(5000), at(30)).has_value());
  EXPECT_EQ(due(a), at(100));
  EXPECT_EQ(due(b), std::nullopt);
  EXPECT_EQ(task(a).updated_at, at(30));  // the undo's time, not the time before the batch
  EXPECT_EQ(receipts(), 0);

  auto again = store().undo_batch_reschedule(*snapshots, at(5000), at(40));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), Error::invalid("task changed since reschedule"));
  EXPECT_EQ(task(a).updated_at, at(30));
}

TEST_F(RescheduleTest, AnyChangeAfterTheBatchRefusesTheWholeUndo) {
  struct Case {
    std::string name;
    std::function<void(RescheduleTest&, const Uuid&)> change;
  };
  const Case cases[] = {
      {"title edited",
       [](RescheduleTest& t, const Uuid& id) {
         TaskEdit edit;
         edit.title = "renamed";
         edit.due_date = at(5000);  // the batch's date is kept
         ASSERT_TRUE(t.store().update_task(id, edit, at(20)).has_value());
       }},
      {"status changed",
       [](RescheduleTest& t, const Uuid& id) {
         ASSERT_TRUE(t.store().set_task_status(id, TaskStatus::InProgress, at(20)).has_value());
       }},
      {"focus session finished", [](RescheduleTest& t, const Uuid& id) { t.add_focus_session(id, 0, 60); }},
      {"completed and reopened",
       [](RescheduleTest& t, const Uuid& id) {
         ASSERT_TRUE(t.store().set_task_status(id, TaskStatus::Completed, at(20)).has_value());
         ASSERT_TRUE(t.store().set_task_status(id, TaskStatus::Pending, at(21)).has_value());
       }},
  };
  for (const auto& c : cases) {
    const Uuid untouched = create("untouched", 0, 0, {}, at(100));
    const Uuid changed = create("changed", 0, 0, {}, at(200));
    auto snapshots = store().batch_reschedule_tasks({untouched, changed}, at(5000), at(10));
    ASSERT_TRUE(snapshots.has_value()) << snapshots.error();
    c.change(*this, changed);

    auto undo = store().undo_batch_reschedule(*snapshots, at(5000), at(30));
    ASSERT_FALSE(undo.has_value()) << c.name;
    EXPECT_EQ(undo.error(), Error::invalid("task changed since reschedule")) << c.name;
    EXPECT_EQ(due(untouched), at(5000)) << c.name;  // nothing restored
    EXPECT_EQ(scalar("SELECT count(*) FROM reschedule_receipts WHERE task_id = ?1", {untouched.text()}), 1)
        << c.name;
  }
}

TEST_F(RescheduleTest, OnlyTheLatestBatchOfATaskCanBeUndone) {
  const Uuid id = create("t", 0, 0, {}, at(100));
  auto first = store().batch_reschedule_tasks({id}, at(2000), at(10));
  auto second = store().batch_reschedule_tasks({id}, at(3000), at(20));
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(receipts(), 1);

  auto old = store().undo_batch_reschedule(*first, at(2000), at(30));
  ASSERT_FALSE(old.has_value());
  EXPECT_EQ(old.error(), Error::invalid("task changed since reschedule"));
  ASSERT_TRUE(store().undo_batch_reschedule(*second, at(3000), at(30)).has_value());
  EXPECT_EQ(due(id), at(2000));  // the date the first batch had set
}

TEST_F(RescheduleTest, TamperedOrStaleSnapshotsRestoreNothing) {
  const Uuid a = create("a", 0, 0, {}, at(100));
  const Uuid b = create("b", 0, 0, {}, at(200));
  auto batch = store().batch_reschedule_tasks({a, b}, at(5000), at(10));
  ASSERT_TRUE(batch.has_value()) << batch.error();

  struct Case {
    std::string name;
    std::vector<TaskRescheduleSnapshot> snapshots;
    std::optional<time::Timestamp> expected_due;
    Error expected;
  };
  auto altered = *batch;
  altered[1].previous_due_date = at(7);
  auto other_token = *batch;
  other_token[1].token = (*batch)[0].token;
  auto twice = *batch;
  twice.push_back((*batch)[0]);
  auto no_previous = *batch;
  no_previous[0].previous_due_date = std::nullopt;
  const Case cases[] = {
      {"another expected due date", *batch, at(5001), Error::invalid("task changed since reschedule")},
      {"absent expected due date", *batch, std::nullopt, Error::invalid("task changed since reschedule")},
      {"altered previous due date", altered, at(5000), Error::invalid("task changed since reschedule")},
      {"previous due date dropped", no_previous, at(5000), Error::invalid("task changed since reschedule")},
      {"token of another task", other_token, at(5000), Error::invalid("task changed since reschedule")},
      {"one task twice", twice, at(5000), Error::invalid("task changed since reschedule")},
  };
  for (const auto& c : cases) {
    auto undo = store().undo_batch_reschedule(c.snapshots, c.expected_due, at(30));
    ASSERT_FALSE(undo.has_value()) << c.name;
    EXPECT_EQ(undo.error(), c.expected) << c.name;
    EXPECT_EQ(due(a), at(5000)) << c.name;
    EXPECT_EQ(due(b), at(5000)) << c.name;
    EXPECT_EQ(receipts(), 2) << c.name;
  }
  // The untampered snapshots still undo afterwards.
  ASSERT_TRUE(store().undo_batch_reschedule(*batch, at(5000), at(30)).has_value());
  EXPECT_EQ(due(b), at(200));
}

TEST_F(RescheduleTest, AnUndoOfADeletedTaskIsNotFound) {
  const Uuid kept = create("kept", 0, 0, {}, at(100));
  const Uuid gone = create("gone", 0, 0, {}, at(100));
  auto batch = store().batch_reschedule_tasks({kept, gone}, at(5000), at(10));
  ASSERT_TRUE(batch.has_value()) << batch.error();
  ASSERT_TRUE(store().delete_task(gone, at(20)).has_value());
  auto undo = store().undo_batch_reschedule(*batch, at(5000), at(30));
  ASSERT_FALSE(undo.has_value());
  EXPECT_EQ(undo.error(), Error::not_found("task"));
  EXPECT_EQ(due(kept), at(5000));
}

TEST_F(RescheduleTest, ClearingAndRestoringDueDatesMovesTheDueRevisionOnlyOnChange) {
  const Uuid same = create("same", 0, 0, {}, at(100));
  const Uuid moved = create("moved", 0, 0, {}, at(100));
  auto keep = store().batch_reschedule_tasks({same}, at(100), at(10));  // the date it already has
  ASSERT_TRUE(keep.has_value()) << keep.error();
  EXPECT_EQ(due_revision(same), 0);
  EXPECT_EQ(revision(same), 1);
  EXPECT_EQ(receipts(), 1);  // rescheduled like any other

  auto clear = store().batch_reschedule_tasks({moved}, std::nullopt, at(10));
  ASSERT_TRUE(clear.has_value()) << clear.error();
  EXPECT_EQ(due(moved), std::nullopt);
  EXPECT_EQ(due_revision(moved), 1);
  ASSERT_TRUE(store().undo_batch_reschedule(*clear, std::nullopt, at(20)).has_value());
  EXPECT_EQ(due(moved), at(100));
  EXPECT_EQ(due_revision(moved), 2);
}

TEST_F(RescheduleTest, AnEmptyUndoSucceeds) {
  EXPECT_TRUE(store().undo_batch_reschedule({}, at(1), at(2)).has_value());
}

}  // namespace
}  // namespace tesmo_core::testing
