#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"

namespace tesmo_core::store {
namespace {

using tesmo_test::TestStore;
using ::testing::ElementsAre;
using ::testing::UnorderedElementsAreArray;

std::vector<std::string> names_of(TestStore& t, std::string_view type) {
  auto stmt = store::connection_of(t.store).prepare_uncached(
      "SELECT name FROM sqlite_schema WHERE type = ?1 AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name");
  EXPECT_TRUE(stmt.has_value());
  stmt->bind(1, type);
  std::vector<std::string> out;
  while (*stmt->step()) out.push_back(stmt->column_text(0));
  return out;
}

unsigned mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

TEST(StoreOpen, NewDatabaseIsVersion10WithOneZoneRow) {
  TestStore t("Asia/Shanghai");
  EXPECT_EQ(t.query_int("PRAGMA application_id"), 1413829453);
  EXPECT_EQ(t.query_int("PRAGMA user_version"), 8);
  EXPECT_EQ(t.query_int("SELECT count(*) FROM tesmo_metadata"), 1);
  EXPECT_EQ(t.query_text("SELECT value FROM tesmo_metadata WHERE key = 'report_zone'"), "Asia/Shanghai");
  auto status = t.store.status();
  ASSERT_TRUE(status.has_value()) << status.error().message();
  EXPECT_EQ(*status, (StoreStatus{8, "Asia/Shanghai"}));
}

TEST(StoreOpen, ConnectionSettings) {
  TestStore t;
  EXPECT_EQ(t.query_int("PRAGMA foreign_keys"), 1);
  EXPECT_EQ(t.query_int("PRAGMA trusted_schema"), 0);
  EXPECT_EQ(t.query_int("PRAGMA recursive_triggers"), 0);
  EXPECT_EQ(t.query_int("PRAGMA secure_delete"), 1);
  EXPECT_EQ(t.query_text("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(t.query_int("PRAGMA synchronous"), 2);
  EXPECT_EQ(t.query_int("SELECT count(*) FROM temp.sqlite_schema"), 0);
}

TEST(StoreOpen, SchemaHoldsExactlyTheVersion8Objects) {
  TestStore t;
  EXPECT_THAT(names_of(t, "table"),
              UnorderedElementsAreArray<std::string>(
                  {"tesmo_metadata", "projects", "tasks", "focus_sessions", "screen_activities",
                   "classification_rules", "daily_summaries", "task_tags", "active_focus", "active_focus_segments",
                   "focus_settlements", "task_revisions", "reschedule_receipts", "reminder_receipts",
                   "clipboard_items"}));
  EXPECT_THAT(names_of(t, "index"),
              UnorderedElementsAreArray<std::string>(
                  {"projects_by_parent", "tasks_by_project", "tasks_by_parent", "tasks_by_completion",
                   "focus_by_start", "focus_by_task", "focus_by_project", "activity_by_start", "activity_by_end",
                   "activity_by_activity_category", "rules_by_match", "task_tags_by_tag", "clipboard_by_hash",
                   "clipboard_recent"}));
  EXPECT_THAT(names_of(t, "trigger"),
              UnorderedElementsAreArray<std::string>({
                  "tesmo_metadata_reject_duplicate_key",
                  "project_no_cycle_insert",
                  "project_no_cycle_update",
                  "r1_time_domain_guard_projects_insert",
                  "r1_time_domain_guard_projects_update",
                  "projects_reject_duplicate_id",
                  "projects_id_immutable",
                  "task_no_cycle_insert",
                  "task_no_cycle_update",
                  "task_project_immutable",
                  "r1_time_domain_guard_tasks_insert",
                  "r1_time_domain_guard_tasks_update",
                  "task_actual_sec_guard_insert",
                  "task_actual_sec_guard_update",
                  "task_actual_sec_zero_before_delete",
                  "tasks_reject_duplicate_id",
                  "tasks_id_immutable",
                  "tasks_revision_insert",
                  "tasks_revision",
                  "focus_no_overlap",
                  "r1_time_domain_guard_focus_insert",
                  "r1_time_domain_guard_focus_update",
                  "task_actual_sec_reconcile_after_focus_insert",
                  "focus_sessions_canonical_task_id_insert",
                  "focus_sessions_canonical_task_id_update",
                  "focus_sessions_reject_duplicate_id",
                  "focus_time_immutable",
                  "focus_session_delete_requires_authorization",
                  "task_actual_sec_reconcile_after_focus_delete",
                  "activity_no_overlap_insert",
                  "activity_no_overlap_update",
                  "r1_time_domain_guard_activity_insert",
                  "r1_time_domain_guard_activity_update",
                  "screen_activities_reject_duplicate_id",
                  "screen_activities_id_immutable",
                  "r1_time_domain_guard_rules_insert",
                  "r1_time_domain_guard_rules_update",
                  "classification_rules_reject_duplicate_id",
                  "classification_rules_id_immutable",
                  "r1_time_domain_guard_summaries_insert",
                  "r1_time_domain_guard_summaries_update",
                  "daily_summaries_reject_duplicate_date",
              }));
  EXPECT_THAT(names_of(t, "view"), ElementsAre());
}

TEST(StoreOpen, StrictAndWithoutRowidTables) {
  TestStore t;
  auto stmt = store::connection_of(t.store).prepare_uncached(
      "SELECT name, strict, wr FROM pragma_table_list WHERE schema = 'main' AND name NOT LIKE 'sqlite%' "
      "ORDER BY name");
  ASSERT_TRUE(stmt.has_value());
  std::set<std::string> without_rowid;
  while (*stmt->step()) {
    EXPECT_EQ(stmt->column_int64(1), 1) << stmt->column_text(0);
    if (stmt->column_int64(2) != 0) without_rowid.insert(stmt->column_text(0));
  }
  EXPECT_EQ(without_rowid, (std::set<std::string>{"tasks", "focus_sessions", "task_tags", "active_focus_segments",
                                                  "focus_settlements"}));
}

TEST(StoreOpen, FilesAreOwnerOnly) {
  TestStore t;
  ASSERT_TRUE(t.store.set_metadata("k", "v").has_value());
  for (const char* suffix : {"", "-wal", "-shm"}) {
    auto file = t.path;
    file += suffix;
    EXPECT_EQ(mode_of(file), 0600u) << suffix;
  }
}

TEST(StoreOpen, ReopeningVersion10ChangesNothing) {
  tesmo_test::TempDir dir;
  const auto path = dir / "tesmo.sqlite3";
  {
    auto first = Store::open(path, tesmo_test::zone("Asia/Shanghai"));
    ASSERT_TRUE(first.has_value()) << first.error().message();
  }
  auto again = Store::open(path, tesmo_test::zone("Asia/Shanghai"));
  ASSERT_TRUE(again.has_value()) << again.error().message();
  int copies = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    if (entry.path().filename().string().starts_with("tesmo-pre-")) ++copies;
  }
  EXPECT_EQ(copies, 0);
}

TEST(StoreOpen, RelativePathIsRefused) {
  auto opened = Store::open("file:tesmo.sqlite3?mode=memory", tesmo_test::zone("UTC"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), "invalid database path");
  EXPECT_FALSE(std::filesystem::exists("file:tesmo.sqlite3?mode=memory"));
}

TEST(StoreOpen, CheckpointAndIdText) {
  TestStore t;
  EXPECT_TRUE(t.store.checkpoint_wal().has_value());
  EXPECT_EQ(id_text(std::nullopt), std::nullopt);
  auto id = Uuid::parse("0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E", "id");
  ASSERT_TRUE(id.has_value());
  EXPECT_EQ(id_text(*id), "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e");
}

TEST(StoreOpen, WriteTransactionRollsBackAndReturnsTheFirstError) {
  TestStore t;
  sqlite::Connection& c = store::connection_of(t.store);
  auto result = sqlite::write_transaction(c, [&]() -> Result<int> {
    if (auto done = c.exec("INSERT INTO tesmo_metadata (key, value) VALUES ('a', '1')"); !done) {
      return std::unexpected(done.error());
    }
    auto dup = c.exec("INSERT INTO tesmo_metadata (key, value) VALUES ('a', '2')");
    if (!dup) return std::unexpected(dup.error());
    return 1;
  });
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().message(), "metadata key already exists");
  EXPECT_TRUE(store::connection_of(t.store).autocommit());
  EXPECT_EQ(t.query_int("SELECT count(*) FROM tesmo_metadata WHERE key = 'a'"), 0);
}

TEST(StoreOpen, NoRowQueryAndNulInText) {
  TestStore t;
  auto stmt = store::connection_of(t.store).prepare("SELECT value FROM tesmo_metadata WHERE key = ?1");
  ASSERT_TRUE(stmt.has_value());
  auto row = stmt->bind(1, "missing").step_row();
  ASSERT_FALSE(row.has_value());
  EXPECT_EQ(row.error().message(), "Query returned no rows");
  EXPECT_TRUE(row.error().is_no_rows());

  const std::string with_nul("a\0b", 3);
  ASSERT_TRUE(t.store.set_metadata("nul", with_nul).has_value());
  auto value = t.store.get_metadata("nul");
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(*value, std::optional<std::string>(with_nul));
  ASSERT_TRUE(t.store.set_metadata("empty", "").has_value());
  EXPECT_EQ(t.query_text("SELECT typeof(value) FROM tesmo_metadata WHERE key = 'empty'"), "text");
}

// The stamp an answer is kept by moves with every row written through the store (a write that was rolled back
// too) and with every commit of another connection, and never with reads; another opening never matches.
TEST(StoreStamp, MovesWithEveryWriteAndNeverWithReads) {
  TestStore t;
  auto stamp = [](Store& store) {
    auto read = store.change_stamp();
    EXPECT_TRUE(read.has_value()) << read.error().message();
    return read.value_or(ChangeStamp{});
  };
  const ChangeStamp first = stamp(t.store);
  ASSERT_TRUE(t.store.list_tasks().has_value());
  ASSERT_TRUE(t.store.get_metadata("report_zone").has_value());
  EXPECT_EQ(stamp(t.store), first) << "reads";

  ASSERT_TRUE(t.store.set_metadata("k", "v").has_value());
  const ChangeStamp written = stamp(t.store);
  EXPECT_NE(written, first) << "a write through the store";
  auto failed = sqlite::write_transaction(store::connection_of(t.store), [&]() -> Result<void> {
    if (auto done = store::connection_of(t.store).exec("UPDATE tesmo_metadata SET value = 'w' WHERE key = 'k'"); !done) {
      return done;
    }
    return std::unexpected(Error::invalid("stop"));
  });
  ASSERT_FALSE(failed.has_value());
  const ChangeStamp rolled_back = stamp(t.store);
  EXPECT_NE(rolled_back, written) << "a write that was rolled back";

  {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(t.path.c_str(), &other), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(other, "UPDATE tesmo_metadata SET value = 'x' WHERE key = 'k'", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);
  }
  EXPECT_NE(stamp(t.store), rolled_back) << "another connection's commit";

  {
    auto second = Store::open(t.path, tesmo_test::zone("UTC"));
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_NE(stamp(*second).opening, stamp(t.store).opening);
  }
  ASSERT_TRUE(t.store.list_tasks().has_value());
  auto cache_used = [&] {
    int used = 0, highest = 0;
    sqlite3_db_status(store::connection_of(t.store).handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
  };
  const int before = cache_used();
  t.store.release_memory();
  EXPECT_LT(cache_used(), before);
  auto mapped = store::connection_of(t.store).prepare_uncached("PRAGMA mmap_size");
  ASSERT_TRUE(mapped.has_value() && mapped->step().value_or(false));
  EXPECT_EQ(mapped->column_int64(0), 1073741824) << "the mapping is allowed again";
  EXPECT_EQ(t.store.get_metadata("k").value(), std::optional<std::string>("x")) << "reads on after releasing";
}

// Each set of rows has its own stamp: it moves with the rows of its tables (of its metadata keys) only, whatever
// statement changes them (a trigger's rows, a DELETE without WHERE, a write that is rolled back, a key renamed),
// and with every commit of another connection; the screen recorder, the clipboard capture and clearing, the
// summaries' rebuild and the settings move none.
TEST(StoreStamp, EachSetOfRowsMovesWithItsOwnRowsOnly) {
  TestStore t;
  auto& c = connection_of(t.store);
  const auto now = time::Timestamp::create(1'750'000'000).value();
  const auto project = t.store.ensure_default_project(now);
  ASSERT_TRUE(project.has_value());
  NewTask task;
  task.title = "t";
  task.project_id = project->id;
  task.created_at = now;
  const auto id = t.store.create_task_with_tags(task, {"a", "b"});
  ASSERT_TRUE(id.has_value());
  auto sample = [&](std::int64_t end) {
    return activity::ActivitySample{.interval = time::Interval::create(end - 60, end).value(),
                                    .continuity_id = Uuid::generate_v4(),
                                    .app_id = "org.example.Editor",
                                    .app_name = "Editor",
                                    .category = Category::Focus,
                                    .activity_category = ActivityCategory::Development};
  };
  clipboard::ClipboardCapture capture;
  capture.kind = "text";
  capture.content = "copied";
  capture.content_hash = "h";
  capture.preview = "copied";
  capture.byte_size = 6;
  struct Step {
    const char* what;
    std::function<void()> change;
    bool records;
    bool notices;
    bool rest_keys;
  };
  auto exec = [&](const char* sql) { ASSERT_TRUE(c.exec(sql).has_value()) << sql; };
  auto rolled_back = [&](const char* sql) {
    auto failed = sqlite::write_transaction(c, [&]() -> Result<void> {
      if (auto done = c.exec(sql); !done) return done;
      return std::unexpected(Error::invalid("stop"));
    });
    ASSERT_FALSE(failed.has_value());
  };
  const Step steps[] = {
      {"reads", [&] { ASSERT_TRUE(t.store.list_tasks() && t.store.metadata_with_prefix("r")); }, false, false, false},
      {"a screen interval", [&] { ASSERT_TRUE(t.store.record_activity(sample(now.seconds()), now)); }, false, false,
       false},
      {"a clipboard capture, twice",
       [&] { ASSERT_TRUE(t.store.capture_clipboard(capture, now) && t.store.capture_clipboard(capture, now)); }, false,
       false, false},
      {"settings",
       [&] { ASSERT_TRUE(t.store.set_metadata("k", "v") && t.store.set_metadata_entries({{"k", "w"}, {"r", "1"}})); },
       false, false, false},
      {"a completion notice", [&] { ASSERT_TRUE(t.store.set_metadata("completion_notice:a", "pending")); }, false,
       true, false},
      {"a notice's key in other capitals (GLOB tells them apart)",
       [&] { ASSERT_TRUE(t.store.set_metadata("Completion_notice:a", "pending")); }, false, false, false},
      {"a finished rest", [&] { ASSERT_TRUE(t.store.set_metadata("rest_space_run:a", "{}")); }, false, false, true},
      {"a key a rest read returns too: capitals, a dash for an underscore (LIKE)",
       [&] { ASSERT_TRUE(t.store.set_metadata("REST-SPACE-RUN:b", "{}")); }, false, false, true},
      {"a setting renamed to a notice",
       [&] { exec("UPDATE tesmo_metadata SET key = 'completion_notice:b' WHERE key = 'k'"); }, false, true, false},
      {"a notice renamed to a setting",
       [&] { exec("UPDATE tesmo_metadata SET key = 'k' WHERE key = 'completion_notice:b'"); }, false, true, false},
      {"a rest deleted", [&] { exec("DELETE FROM tesmo_metadata WHERE key = 'rest_space_run:a'"); }, false, false,
       true},
      {"a task completed (its day summary too)",
       [&] { ASSERT_TRUE(t.store.set_task_status(*id, TaskStatus::Completed, now)); }, true, false, false},
      {"every tag deleted without WHERE", [&] { exec("DELETE FROM task_tags"); }, true, false, false},
      {"a task write rolled back", [&] { rolled_back("UPDATE tasks SET title = 'u'"); }, true, false, false},
      {"a notice write rolled back",
       [&] { rolled_back("UPDATE tesmo_metadata SET value = 'presented' WHERE key = 'completion_notice:a'"); }, false,
       true, false},
      {"another connection's commit",
       [&] {
         sqlite3* other = nullptr;
         ASSERT_EQ(sqlite3_open(t.path.c_str(), &other), SQLITE_OK);
         const char* sql = "UPDATE clipboard_items SET preview = 'x'";
         EXPECT_EQ(sqlite3_exec(other, sql, nullptr, nullptr, nullptr), SQLITE_OK);
         sqlite3_close(other);
       },
       true, true, true},
      {"the clipboard history cleared", [&] { ASSERT_EQ(t.store.clear_clipboard(false).value_or(0), 1u); }, false,
       false, false},
      {"the summaries rebuilt", [&] { ASSERT_TRUE(t.store.rebuild_summaries(now)); }, false, false, false},
      {"every metadata row deleted without WHERE (the zone written back)",
       [&] {
         const auto zone = t.store.get_metadata("report_zone");
         ASSERT_TRUE(zone && *zone);
         exec("DELETE FROM tesmo_metadata");
         exec(("INSERT INTO tesmo_metadata (key, value) VALUES ('report_zone', '" + **zone + "')").c_str());
       },
       false, true, true},
  };
  auto stamp = [&](RowSet rows) {
    auto read = t.store.rows_stamp(rows);
    EXPECT_TRUE(read.has_value());
    return read.value_or(ChangeStamp{});
  };
  for (const Step& step : steps) {
    const ChangeStamp records = stamp(RowSet::Records);
    const ChangeStamp notices = stamp(RowSet::CompletionNotices);
    const ChangeStamp rest_keys = stamp(RowSet::RestKeys);
    step.change();
    EXPECT_EQ(stamp(RowSet::Records) != records, step.records) << step.what;
    EXPECT_EQ(stamp(RowSet::CompletionNotices) != notices, step.notices) << step.what;
    EXPECT_EQ(stamp(RowSet::RestKeys) != rest_keys, step.rest_keys) << step.what;
  }
  auto second = Store::open(t.path, tesmo_test::zone("UTC"));
  ASSERT_TRUE(second.has_value());
  EXPECT_NE(second->rows_stamp(RowSet::Records).value(), stamp(RowSet::Records)) << "another opening";
}

}  // namespace
}  // namespace tesmo_core::store
