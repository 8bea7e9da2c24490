#include "focus/model/notice_answers.hpp"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <string>

#include "tesmo_test/temp_dir.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {
namespace {

using tesmo_core::DueReminder;
using tesmo_core::Uuid;
using tesmo_core::store::Store;
using tesmo_core::time::Timestamp;

constexpr std::int64_t kBase = 1797523200;

Timestamp at(std::int64_t offset) { return *Timestamp::create(kBase + offset); }

class NoticeAnswersTest : public ::testing::Test {
 protected:
  NoticeAnswersTest() {
    auto opened = Store::open(dir.path() / "tesmo.sqlite3", *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    EXPECT_TRUE(opened.has_value());
    store.emplace(std::move(*opened));
    project = store->ensure_default_project(at(0)).value().id;
  }

  Uuid task_due(const std::string& title, std::int64_t due) {
    tesmo_core::NewTask task;
    task.title = title;
    task.project_id = project;
    task.created_at = at(0);
    task.due_date = at(due);
    return store->create_task_with_tags(task, {}).value();
  }

  std::optional<Uuid> due_at(std::int64_t now) {
    auto kept = answers.next_due_reminder(*store, at(now));
    auto fresh = store->next_due_reminder(at(now));
    EXPECT_TRUE(kept.has_value() && fresh.has_value());
    EXPECT_EQ(*kept, *fresh) << "at " << now;
    if (!kept || !*kept) return std::nullopt;
    return (*kept)->task_id;
  }

  // A commit by a connection of its own, as a tool outside Tesmo would make it.
  void outside(const std::string& sql) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "tesmo.sqlite3").c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
    sqlite3_close(other);
  }

  tesmo_test::TempDir dir;
  std::optional<Store> store;
  Uuid project;
  NoticeAnswers answers;
};

// The kept answer is the store's own at every step: the wall clock passing a due date, the clock set back, and
// the writes that change what is due.
TEST_F(NoticeAnswersTest, TheDueReminderFollowsTheClockAndEveryWrite) {
  EXPECT_EQ(due_at(0), std::nullopt);
  const Uuid first = task_due("first", 100);
  EXPECT_EQ(due_at(50), std::nullopt);
  EXPECT_EQ(due_at(99), std::nullopt);
  EXPECT_EQ(due_at(100), first) << "the clock reached the next due date without a write";
  EXPECT_EQ(due_at(5000), first);
  EXPECT_EQ(due_at(60), std::nullopt) << "the clock set back before it";
  EXPECT_EQ(due_at(100), first);

  const Uuid earlier = task_due("earlier", 80);
  EXPECT_EQ(due_at(120), earlier) << "a new task due earlier";
  ASSERT_TRUE(store->acknowledge_due_reminder(earlier, 0, at(120)).has_value());
  EXPECT_EQ(due_at(120), first) << "acknowledged";
  ASSERT_TRUE(store->acknowledge_due_reminder(first, 0, at(121)).has_value());
  EXPECT_EQ(due_at(121), std::nullopt);
  const Uuid third = task_due("third", 400);
  EXPECT_EQ(due_at(399), std::nullopt);
  EXPECT_EQ(due_at(400), third);

  outside("UPDATE tasks SET status = 'completed', completed_at = updated_at WHERE title = 'third'");
  EXPECT_EQ(due_at(401), std::nullopt) << "another connection's commit";
  outside("UPDATE tasks SET status = 'pending', completed_at = NULL WHERE title = 'third'");
  EXPECT_EQ(due_at(401), third);
}

TEST_F(NoticeAnswersTest, TheCompletionNoticeFollowsEveryWrite) {
  auto pending = [&] {
    auto kept = answers.pending_completion_notice(*store);
    auto fresh = store->pending_completion_notice();
    EXPECT_TRUE(kept.has_value() && fresh.has_value());
    EXPECT_EQ(*kept, *fresh);
    return kept.value_or(std::nullopt);
  };
  EXPECT_EQ(pending(), std::nullopt);
  const std::string id = "0b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f";
  ASSERT_TRUE(store->set_metadata("completion_notice:" + id, "pending").has_value());
  EXPECT_EQ(pending(), Uuid::parse(id, "id").value());
  EXPECT_EQ(pending(), Uuid::parse(id, "id").value());
  ASSERT_TRUE(store->acknowledge_completion_notice(Uuid::parse(id, "id").value()).value());
  EXPECT_EQ(pending(), std::nullopt);
  outside("UPDATE tesmo_metadata SET value = 'pending' WHERE key = 'completion_notice:" + id + "'");
  EXPECT_EQ(pending(), Uuid::parse(id, "id").value()) << "another connection's commit";
}

}  // namespace
}  // namespace tesmo
