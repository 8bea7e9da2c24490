#pragma once
// A fresh store in a temporary folder for the task, project, reschedule and reminder tests, with helpers that
// read and write rows directly where a test needs a fact the task operations cannot make themselves.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo_core::testing {

class TaskStoreTest : public ::testing::Test {
 public:
  // 2024-03-05T00:00:00Z, 08:00 on 2024-03-05 in Asia/Shanghai.
  static constexpr std::int64_t kBase = 1709596800;

  void SetUp() override {
    auto zone = time::ReportZone::find("Asia/Shanghai");
    ASSERT_TRUE(zone.has_value());
    auto opened = store::Store::open(dir_ / "tesmo.sqlite3", *zone);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    store_.emplace(std::move(*opened));
    auto project = store().ensure_default_project(at(0));
    ASSERT_TRUE(project.has_value()) << project.error();
    project_ = project->id;
  }

  // The store closes before its folder goes.
  void TearDown() override { store_.reset(); }

  store::Store& store() { return *store_; }
  sqlite::Connection& db() { return tesmo_core::store::connection_of(*store_); }

  static time::Timestamp at(std::int64_t offset) { return *time::Timestamp::create(kBase + offset); }

  Uuid create(std::string title, std::int64_t sort_order = 0, std::int64_t created = 0,
              std::vector<std::string> tags = {}, std::optional<time::Timestamp> due = std::nullopt,
              std::optional<Uuid> parent = std::nullopt) {
    NewTask task;
    task.title = std::move(title);
    task.project_id = project_;
    task.sort_order = sort_order;
    task.created_at = at(created);
    task.due_date = due;
    task.parent_id = parent;
    auto id = store().create_task_with_tags(task, tags);
    EXPECT_TRUE(id.has_value()) << id.error();
    return id.value_or(Uuid{});
  }

  Task task(const Uuid& id) {
    auto found = store().get_task(id);
    EXPECT_TRUE(found.has_value()) << found.error();
    return found.value_or(Task{});
  }

  // Runs SQL with text parameters ?1, ?2, ... and no result.
  void exec(std::string_view sql, const std::vector<std::string>& params = {}) {
    auto stmt = db().prepare_uncached(sql);
    ASSERT_TRUE(stmt.has_value()) << stmt.error();
    for (std::size_t i = 0; i < params.size(); ++i) stmt->bind(static_cast<int>(i + 1), params[i]);
    auto done = stmt->run();
    ASSERT_TRUE(done.has_value()) << done.error() << " in " << sql;
  }

  // The first column of the first row of a query with text parameters; nothing without a row or for NULL.
  std::optional<std::int64_t> scalar(std::string_view sql, const std::vector<std::string>& params = {}) {
    auto stmt = db().prepare_uncached(sql);
    EXPECT_TRUE(stmt.has_value()) << stmt.error();
    if (!stmt) return std::nullopt;
    for (std::size_t i = 0; i < params.size(); ++i) stmt->bind(static_cast<int>(i + 1), params[i]);
    auto row = stmt->step();
    EXPECT_TRUE(row.has_value()) << row.error();
    if (!row || !*row) return std::nullopt;
    return stmt->column_optional_int64(0);
  }

  std::int64_t revision(const Uuid& id) {
    return scalar("SELECT revision FROM task_revisions WHERE task_id = ?1", {id.text()}).value_or(-1);
  }
  std::int64_t due_revision(const Uuid& id) {
    return scalar("SELECT due_revision FROM task_revisions WHERE task_id = ?1", {id.text()}).value_or(-1);
  }

  // A finished focus session on the task; its end lies at most an hour after `start`.
  void add_focus_session(const Uuid& task_id, std::int64_t start, std::int64_t end) {
    const Task t = task(task_id);
    exec(
        "INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, source, created_at) "
        "VALUES (?1, ?2, ?3, CAST(?4 AS INTEGER), CAST(?5 AS INTEGER), '2024-03-05', 'timer', CAST(?5 AS INTEGER))",
        {new_id_text(), task_id.text(), t.project_id.text(), std::to_string(kBase + start),
         std::to_string(kBase + end)});
  }

  // The one active focus, paused, on the task.
  void add_active_focus(const Uuid& task_id) {
    const Task t = task(task_id);
    exec(
        "INSERT INTO active_focus (singleton, logical_session_id, task_id, project_id, status, started_at, "
        "updated_at, pause_reason) VALUES (1, ?1, ?2, ?3, 'paused', CAST(?4 AS INTEGER), CAST(?4 AS INTEGER), "
        "'user')",
        {new_id_text(), task_id.text(), t.project_id.text(), std::to_string(kBase)});
  }

  // The stored summary row of a local date, if any.
  std::optional<summary::DailySummary> stored_summary(std::string_view date_text) {
    auto date = time::parse_date(date_text);
    EXPECT_TRUE(date.has_value());
    auto rows = store().summaries(*date, *date);
    EXPECT_TRUE(rows.has_value()) << rows.error();
    if (!rows || rows->empty()) return std::nullopt;
    return rows->front();
  }

  tesmo_test::TempDir dir_;
  std::optional<store::Store> store_;
  Uuid project_;
};

}  // namespace tesmo_core::testing
