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

// ---- readers beside the writing store

std::string file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Each file of the folder by name, with its permission bits.
std::map<std::string, unsigned> folder_modes(const std::filesystem::path& folder) {
  std::map<std::string, unsigned> modes;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    modes.emplace(entry.path().filename(), mode_of(entry.path()));
  }
  return modes;
}

// A reader opened beside the test store's writer, which has its default project.
class ReaderBesideWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = Store::open_reader(t.path, tesmo_test::zone("UTC"));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    reader.emplace(std::move(*opened));
    auto project = t.store.ensure_default_project(tesmo_test::at(0));
    ASSERT_TRUE(project.has_value()) << project.error().message();
    project_id = project->id;
  }

  // One step of the writer: the metadata "step" set to the step's number and one task more.
  void write_step(int step) {
    ASSERT_TRUE(t.store.set_metadata("step", std::to_string(step)).has_value());
    NewTask task;
    task.title = "task " + std::to_string(step);
    task.project_id = project_id;
    task.created_at = tesmo_test::at(step);
    ASSERT_TRUE(t.store.create_task_with_tags(task, {"tag"}).has_value());
  }

  TestStore t;
  std::optional<Store> reader;
  decltype(NewTask::project_id) project_id{};
};

TEST_F(ReaderBesideWriter, ReadsWhatTheWriterCommittedOnTheNextRead) {
  for (int step = 1; step <= 3; ++step) {
    write_step(step);

    auto value = reader->get_metadata("step");
    ASSERT_TRUE(value.has_value()) << value.error().message();
    EXPECT_EQ(*value, std::optional<std::string>(std::to_string(step)));
    auto listed = reader->list_tasks();
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    EXPECT_EQ(listed->size(), static_cast<std::size_t>(step));
    EXPECT_EQ(*listed, *t.store.list_tasks());
  }
}

// Begun before the writer's next commits, a read snapshot keeps answering what was committed at its start, however
// many reads come and whatever the writer commits meanwhile; once ended, the next read sees the writer's last commit.
TEST_F(ReaderBesideWriter, AReadSnapshotHoldsWhatWasCommittedWhenItBegan) {
  write_step(1);
  const auto tasks_at_start = t.store.list_tasks();
  ASSERT_TRUE(tasks_at_start.has_value());

  ASSERT_TRUE(reader->begin_read_snapshot().has_value());
  // A second one cannot begin inside the first, and leaves the first as it was.
  EXPECT_FALSE(reader->begin_read_snapshot().has_value());
  write_step(2);  // before the snapshot's first read of a table
  EXPECT_EQ(reader->get_metadata("step").value(), std::optional<std::string>("1"));
  write_step(3);
  EXPECT_EQ(reader->list_tasks().value(), *tasks_at_start);
  EXPECT_EQ(reader->get_metadata("step").value(), std::optional<std::string>("1"));
  reader->end_read_snapshot();
  reader->end_read_snapshot();  // none open: nothing

  EXPECT_EQ(reader->get_metadata("step").value(), std::optional<std::string>("3"));
  EXPECT_EQ(reader->list_tasks().value(), *t.store.list_tasks());
  EXPECT_TRUE(store::connection_of(*reader).autocommit());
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

  auto reader = Store::open_reader(t.path, tesmo_test::zone("UTC"));
  ASSERT_TRUE(reader.has_value()) << reader.error().message();
  EXPECT_NE(stamp(*reader).opening, stamp(t.store).opening);
  ASSERT_TRUE(reader->list_tasks().has_value());
  auto cache_used = [&] {
    int used = 0, highest = 0;
    sqlite3_db_status(store::connection_of(*reader).handle(), SQLITE_DBSTATUS_CACHE_USED, &used, &highest, 0);
    return used;
  };
  const int before = cache_used();
  reader->release_memory();
  EXPECT_LT(cache_used(), before);
  auto mapped = store::connection_of(*reader).prepare_uncached("PRAGMA mmap_size");
  ASSERT_TRUE(mapped.has_value() && mapped->step().value_or(false));
  EXPECT_EQ(mapped->column_int64(0), 1073741824) << "the mapping is allowed again";
  EXPECT_EQ(reader->get_metadata("k").value(), std::optional<std::string>("x")) << "reads on after releasing";
}

TEST(StoreReader, RefusesWritesWithTheReadOnlyError) {
  TestStore t;
  auto reader = Store::open_reader(t.path, tesmo_test::zone("UTC"));
  ASSERT_TRUE(reader.has_value()) << reader.error().message();
  const std::function<Result<void>()> writes[] = {
      [&] { return reader->set_metadata("k", "v"); },
      [&]() -> Result<void> {
        auto made = reader->ensure_default_project(tesmo_test::at(0));
        if (!made) return std::unexpected(made.error());
        return {};
      },
  };
  for (const auto& write : writes) {
    auto refused = write();
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), Error::Sqlite) << refused.error().message();
    EXPECT_EQ(refused.error().database().code & 0xff, SQLITE_READONLY) << refused.error().message();
    EXPECT_TRUE(tesmo_core::store::connection_of(*reader).autocommit());
  }
  EXPECT_EQ(t.query_int("SELECT count(*) FROM tesmo_metadata"), 1);
  EXPECT_EQ(t.query_int("SELECT count(*) FROM projects"), 0);
}

struct ReaderRefusal {
  const char* name;
  // Makes the folder's content and answers the path the reader is given.
  std::function<std::filesystem::path(const std::filesystem::path& folder)> make;
  std::string message;
};

// A file at the current version, made for the report zone, with the user_version then set to `version`.
std::filesystem::path stored_file(const std::filesystem::path& folder, std::string_view zone_name,
                                  std::optional<int> version = std::nullopt) {
  const auto path = folder / "tesmo.sqlite3";
  {
    auto made = Store::open(path, tesmo_test::zone(zone_name));
    if (!made) throw std::runtime_error(made.error().message());
    if (version) {
      auto done = tesmo_core::store::connection_of(*made).exec("PRAGMA user_version = " + std::to_string(*version));
      if (!done) throw std::runtime_error(done.error().message());
    }
  }
  return path;
}

class ReaderRefusedFile : public ::testing::TestWithParam<ReaderRefusal> {};

// A refused file is left as it was: not created, not upgraded, its mode kept, no safety copy beside it. With no
// writer open, SQLite itself may leave the WAL companions it needed for reading, as private as the database.
TEST_P(ReaderRefusedFile, IsRefusedWithTheErrorOpenGivesAndLeftAlone) {
  tesmo_test::TempDir dir;
  const auto path = GetParam().make(dir.path());
  const auto modes_before = folder_modes(dir.path());
  const std::string bytes_before = file_bytes(dir / "tesmo.sqlite3");

  auto opened = Store::open_reader(path, tesmo_test::zone("UTC"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), GetParam().message);
  EXPECT_EQ(file_bytes(dir / "tesmo.sqlite3"), bytes_before);
  for (const auto& [name, mode] : folder_modes(dir.path())) {
    if (modes_before.contains(name)) {
      EXPECT_EQ(mode, modes_before.at(name)) << name;
    } else {
      EXPECT_THAT(name, ::testing::AnyOf("tesmo.sqlite3-wal", "tesmo.sqlite3-shm"));
      EXPECT_EQ(mode, 0600u) << name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReaderRefusedFile,
    ::testing::Values(
        ReaderRefusal{"Missing", [](const std::filesystem::path& folder) { return folder / "tesmo.sqlite3"; },
                      "unable to open database file"},
        ReaderRefusal{"RelativePath",
                      [](const std::filesystem::path& folder) {
                        stored_file(folder, "UTC");
                        return std::filesystem::path("tesmo.sqlite3");
                      },
                      "invalid database path"},
        ReaderRefusal{"Empty",
                      [](const std::filesystem::path& folder) {
                        std::ofstream(folder / "tesmo.sqlite3").close();
                        return folder / "tesmo.sqlite3";
                      },
                      "database is not a recognized Tesmo database"},
        ReaderRefusal{"OlderVersion",
                      [](const std::filesystem::path& folder) { return stored_file(folder, "UTC", 7); },
                      "cannot open Tesmo schema version 7"},
        ReaderRefusal{"FutureVersion",
                      [](const std::filesystem::path& folder) { return stored_file(folder, "UTC", 9); },
                      "cannot open Tesmo schema version 9"},
        ReaderRefusal{"OtherReportZone",
                      [](const std::filesystem::path& folder) { return stored_file(folder, "Europe/Berlin"); },
                      "database report zone is Europe/Berlin"}),
    [](const ::testing::TestParamInfo<ReaderRefusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tesmo_core::store
