// Upgrades of every older schema version, and the files that opening must refuse and leave untouched.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <regex>
#include <set>
#include <span>
#include <sstream>
#include <tuple>

#include "schema_scripts.hpp"
#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"
#include "tesmo_core/clipboard.hpp"
#include "tesmo_core/summary.hpp"

namespace tesmo_core::store {
namespace {

namespace fs = std::filesystem;
using tesmo_test::at;
using tesmo_test::TempDir;
using tesmo_test::zone;

constexpr std::int64_t kMar5 = 1709596800;  // 2024-03-05T00:00:00Z

void exec_or_fail(sqlite::Connection& c, std::string_view sql) {
  auto done = c.exec(sql);
  ASSERT_TRUE(done.has_value()) << done.error().message() << "\n" << sql;
}

sqlite::Connection raw_open(const fs::path& path) {
  auto opened = sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  if (!opened) throw std::runtime_error(opened.error().message());
  return std::move(*opened);
}

// A file at `version` built from the version scripts, holding one project, one completed task with a
// ten-minute session, three screen rows, one rule and the matching summary row, in the zone UTC.
void build_fixture(const fs::path& path, int version, std::string_view zone_name = "UTC") {
  auto c = raw_open(path);
  const std::array<std::string_view, 8> scripts = {schema_sql::v1, schema_sql::v2, schema_sql::v3, schema_sql::v4,
                                                   schema_sql::v5, schema_sql::v6, schema_sql::v7, schema_sql::v8};
  exec_or_fail(c, "BEGIN");
  for (int v = 1; v <= version; ++v) exec_or_fail(c, scripts[static_cast<std::size_t>(v - 1)]);
  exec_or_fail(c, fmt::format("INSERT INTO tesmo_metadata (key, value) VALUES ('report_zone', '{}')", zone_name));
  exec_or_fail(c, fmt::format("PRAGMA application_id = 1413829453; PRAGMA user_version = {}", version));
  exec_or_fail(c, "INSERT INTO projects (id, name, created_at) VALUES ('p', 'Inbox', 1000)");
  exec_or_fail(c, fmt::format("INSERT INTO tasks (id, project_id, title, status, actual_sec, completed_at, "
                              "created_at, updated_at) VALUES ('t1', 'p', 'Write', 'completed', {}, {}, 1000, {})",
                              version == 1 ? 600 : 0, kMar5 + 500, kMar5 + 500));
  exec_or_fail(c, fmt::format("INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, "
                              "source, created_at) VALUES ('f1', 't1', 'p', {}, {}, '2024-03-05', 'timer', {})",
                              kMar5 + 1000, kMar5 + 1600, kMar5 + 1600));
  const std::array<std::tuple<const char*, int>, 3> apps = {
      std::tuple{"com.tinyspeck.SLACK", 1}, std::tuple{"com.jetbrains.clion", -1},
      std::tuple{"org.example.thing", 0}};
  for (std::size_t i = 0; i < apps.size(); ++i) {
    exec_or_fail(c, fmt::format("INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, "
                                "app_id, app_name, category, is_afk) "
                                "VALUES ('a{}', '2024-03-05', {}, {}, 'c', '{}', 'App', {}, 0)",
                                i, kMar5 + 3000 + 100 * i, kMar5 + 3100 + 100 * i, std::get<0>(apps[i]),
                                std::get<1>(apps[i])));
  }
  exec_or_fail(c, "INSERT INTO classification_rules (id, match_type, pattern, category, priority, is_builtin, "
                  "updated_at) VALUES ('r1', 'app_id', 'com.tinyspeck.slack', 1, 10, 0, 1000)");
  if (version >= 5) exec_or_fail(c, "INSERT INTO task_tags (task_id, project_id, tag) VALUES ('t1', 'p', 'work')");
  auto refreshed = summary::refresh_day(c, zone(zone_name), time::LocalDate{std::chrono::year(2024),
                                                                            std::chrono::month(3), std::chrono::day(5)},
                                        at(kMar5 + 4000));
  ASSERT_TRUE(refreshed.has_value()) << refreshed.error().message();
  exec_or_fail(c, "COMMIT");
}

std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

std::set<std::string> folder_names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 0777;
}

std::set<std::tuple<std::string, std::string, std::string>> schema_of(sqlite::Connection& c) {
  auto stmt = c.prepare_uncached("SELECT type, name, coalesce(sql, '') FROM sqlite_schema");
  std::set<std::tuple<std::string, std::string, std::string>> out;
  while (*stmt->step()) out.emplace(stmt->column_text(0), stmt->column_text(1), stmt->column_text(2));
  return out;
}

std::int64_t query_int(sqlite::Connection& c, std::string_view sql) {
  auto stmt = c.prepare_uncached(sql);
  if (!stmt) throw std::runtime_error(stmt.error().message());
  if (auto row = stmt->step_row(); !row) throw std::runtime_error(row.error().message());
  return stmt->column_int64(0);
}

class UpgradeFromVersion : public ::testing::TestWithParam<int> {};

TEST_P(UpgradeFromVersion, UpgradesToVersion8AndKeepsAnOwnerOnlySafetyCopy) {
  const int version = GetParam();
  TempDir dir;
  const auto path = dir / "tesmo.sqlite3";
  ASSERT_NO_FATAL_FAILURE(build_fixture(path, version));

  auto opened = Store::open(path, zone("UTC"));
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  auto& c = tesmo_core::store::connection_of(*opened);
  EXPECT_EQ(query_int(c, "PRAGMA user_version"), 8);
  EXPECT_EQ(query_int(c, "PRAGMA application_id"), 1413829453);
  EXPECT_EQ(query_int(c, "SELECT actual_sec FROM tasks WHERE id = 't1'"), 600);
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM focus_sessions"), 1);
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM task_revisions"), 1);
  EXPECT_EQ(query_int(c, "SELECT focus_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 600);
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM pragma_foreign_key_check"), 0);
  if (version <= 6) {
    EXPECT_EQ(query_int(c, "SELECT activity_category FROM screen_activities WHERE id = 'a0'"), 4);
    EXPECT_EQ(query_int(c, "SELECT activity_category FROM screen_activities WHERE id = 'a1'"), 1);
    EXPECT_EQ(query_int(c, "SELECT activity_category FROM screen_activities WHERE id = 'a2'"), 8);
    EXPECT_EQ(query_int(c, "SELECT activity_category FROM classification_rules WHERE id = 'r1'"), 4);
  }
  // The upgraded schema is exactly the schema of a new file.
  TempDir fresh_dir;
  auto fresh = Store::open(fresh_dir / "tesmo.sqlite3", zone("UTC"));
  ASSERT_TRUE(fresh.has_value());
  EXPECT_EQ(schema_of(c), schema_of(tesmo_core::store::connection_of(*fresh)));

  const std::regex copy_name(fmt::format("tesmo-pre-v{}-[0-9a-f]{{8}}-[0-9a-f]{{4}}-4[0-9a-f]{{3}}-[89ab][0-9a-f]{{3}}-"
                                         "[0-9a-f]{{12}}\\.sqlite3",
                                         version));
  std::vector<fs::path> copies;
  for (const auto& name : folder_names(dir.path())) {
    if (name.starts_with("tesmo-pre-")) {
      EXPECT_TRUE(std::regex_match(name, copy_name)) << name;
      copies.push_back(dir / name);
    }
  }
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(mode_of(copies[0]), 0600u);
  auto copy = raw_open(copies[0]);
  EXPECT_EQ(query_int(copy, "PRAGMA user_version"), version);
  EXPECT_EQ(query_int(copy, "SELECT count(*) FROM focus_sessions"), 1);
}

INSTANTIATE_TEST_SUITE_P(Versions, UpgradeFromVersion, ::testing::Range(1, 8));

// A file at the current version, as another copy of Tesmo or a backup leaves it (in WAL mode, with clipboard
// history): opening it takes no safety copy, runs no script and changes none of its bytes, and what it holds,
// images' bytes included, reads and searches as stored.
TEST(StoreOpen, ACurrentFileOpensAsItIs) {
  TempDir dir;
  const auto path = dir / "tesmo.sqlite3";
  ASSERT_NO_FATAL_FAILURE(build_fixture(path, 8));
  const std::string image(300000, '\x5a');
  {
    auto c = raw_open(path);
    exec_or_fail(c, "PRAGMA journal_mode = WAL");
    exec_or_fail(c, "INSERT INTO clipboard_items (id, kind, content, image_png, content_hash, preview, source_app_id, "
                    "source_app_name, pinned, byte_size, created_at) VALUES "
                    "('6f1c2a4e-0d3b-4c5a-9e8f-7a6b5c4d3e2f', 'text', 'meeting notes', NULL, 'h-text', "
                    "'meeting notes', NULL, NULL, 0, 13, 1000), "
                    "('0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d', 'image', NULL, zeroblob(300000), 'h-image', "
                    "'图片 · 293 KB', 'org.example.Paint', 'Paint', 1, 300000, 900)");
    auto write = c.prepare_uncached("UPDATE clipboard_items SET image_png = ?1 WHERE kind = 'image'");
    ASSERT_TRUE(write.has_value());
    write->bind_blob(1, std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size()));
    ASSERT_TRUE(write->run().has_value());
  }
  const std::string before = file_bytes(path);
  const auto names_before = folder_names(dir.path());
  std::set<std::tuple<std::string, std::string, std::string>> schema_before;
  {
    auto c = raw_open(path);
    schema_before = schema_of(c);
  }

  {
    auto opened = Store::open(path, zone("UTC"));
    ASSERT_TRUE(opened.has_value()) << opened.error().message();
    auto& c = tesmo_core::store::connection_of(*opened);
    EXPECT_EQ(query_int(c, "PRAGMA user_version"), 8);
    EXPECT_EQ(schema_of(c), schema_before);
    EXPECT_EQ(query_int(c, "SELECT count(*) FROM clipboard_items"), 2);

    auto item = opened->clipboard_item(Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "clipboard id").value());
    ASSERT_TRUE(item.has_value()) << item.error().message();
    ASSERT_TRUE(item->image_png.has_value());
    EXPECT_EQ(std::string(item->image_png->begin(), item->image_png->end()), image);
    EXPECT_TRUE(item->pinned);
    EXPECT_EQ(item->source_app_name, "Paint");
    EXPECT_EQ(item->created_at, 900);

    for (std::string_view query : {"paint", "293 KB"}) {
      auto found = opened->clipboard_items(query, std::nullopt, false, 10);
      ASSERT_TRUE(found.has_value()) << found.error().message();
      ASSERT_EQ(found->size(), 1u) << query;
      EXPECT_EQ((*found)[0].content_hash, "h-image");
    }
    auto text = opened->clipboard_items("meeting", std::nullopt, false, 10);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->size(), 1u);
    EXPECT_EQ((*text)[0].content, "meeting notes");
  }
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(folder_names(dir.path()), names_before);
}

TEST(StoreUpgrade, BadOldDataStopsTheUpgradeAndKeepsTheOldVersion) {
  TempDir dir;
  const auto path = dir / "tesmo.sqlite3";
  ASSERT_NO_FATAL_FAILURE(build_fixture(path, 1));
  {
    auto c = raw_open(path);
    exec_or_fail(c, "UPDATE projects SET created_at = 253402300800");
  }
  auto opened = Store::open(path, zone("UTC"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), "Tesmo v1 contains invalid time or duration data");
  auto c = raw_open(path);
  EXPECT_EQ(query_int(c, "PRAGMA user_version"), 1);
  EXPECT_EQ(query_int(c, "SELECT count(*) FROM sqlite_schema WHERE name = 'r1_time_domain_guard_projects_insert'"),
            0);
  int copies = 0;
  for (const auto& name : folder_names(dir.path())) copies += name.starts_with("tesmo-pre-v1-") ? 1 : 0;
  EXPECT_EQ(copies, 1);
}

TEST(StoreUpgrade, InconsistentCachesAreRefused) {
  TempDir dir;
  const auto path = dir / "tesmo.sqlite3";
  ASSERT_NO_FATAL_FAILURE(build_fixture(path, 5));
  {
    auto c = raw_open(path);
    exec_or_fail(c, "UPDATE daily_summaries SET focus_sec = 601");
  }
  auto opened = Store::open(path, zone("UTC"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), Error::InconsistentCache);
  EXPECT_EQ(opened.error().message(), "database has inconsistent daily summary cache");

  TempDir dir2;
  const auto path2 = dir2 / "tesmo.sqlite3";
  ASSERT_NO_FATAL_FAILURE(build_fixture(path2, 5));
  {
    auto c = raw_open(path2);
    exec_or_fail(c, "DROP TRIGGER task_actual_sec_guard_update; UPDATE tasks SET actual_sec = 5");
  }
  opened = Store::open(path2, zone("UTC"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), "database has inconsistent task duration cache");
}

struct Refusal {
  const char* name;
  std::function<void(const fs::path&)> make;
  std::string message;
};

// A file made by the given schema version and then changed by one statement, as a damaged or hand-edited file
// would be.
std::function<void(const fs::path&)> altered_fixture(int version, std::string statement) {
  return [version, statement = std::move(statement)](const fs::path& p) {
    build_fixture(p, version, "Asia/Shanghai");
    auto c = raw_open(p);
    exec_or_fail(c, statement);
  };
}

class RefusedFile : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedFile, IsRefusedWithItsMessageAndLeftUntouched) {
  TempDir dir;
  const auto path = dir / "tesmo.sqlite3";
  GetParam().make(path);
  const std::string before = file_bytes(path);
  const auto names_before = folder_names(dir.path());

  auto opened = Store::open(path, zone("Asia/Shanghai"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().message(), GetParam().message);
  EXPECT_EQ(file_bytes(path), before);
  EXPECT_EQ(folder_names(dir.path()), names_before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedFile,
    ::testing::Values(
        Refusal{"ForeignSqlite",
                [](const fs::path& p) {
                  auto c = raw_open(p);
                  exec_or_fail(c, "CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me')");
                },
                "database is not a recognized Tesmo database"},
        Refusal{"ForeignApplicationId",
                [](const fs::path& p) {
                  auto c = raw_open(p);
                  exec_or_fail(c, "PRAGMA application_id = 42; CREATE TABLE notes (body TEXT)");
                },
                "database is not a recognized Tesmo database"},
        Refusal{"FutureVersion",
                [](const fs::path& p) {
                  auto c = raw_open(p);
                  exec_or_fail(c, "PRAGMA application_id = 1413829453; PRAGMA user_version = 12; "
                                  "CREATE TABLE notes (body TEXT)");
                },
                "cannot open Tesmo schema version 12"},
        Refusal{"NotSqlite",
                [](const fs::path& p) {
                  std::ofstream out(p, std::ios::binary);
                  out << std::string(4096, 'x');
                },
                "file is not a database"},
        Refusal{"OtherReportZone",
                [](const fs::path& p) {
                  auto made = Store::open(p, zone("Europe/Berlin"));
                  ASSERT_TRUE(made.has_value());
                },
                "database report zone is Europe/Berlin"},
        Refusal{"Version8WithoutClipboardItems",
                altered_fixture(7, "PRAGMA user_version = 8"),
                "no such table: clipboard_items"},
        // Files of a later Tesmo, even ones holding exactly this version's objects, are newer than this one.
        Refusal{"Version9", altered_fixture(8, "PRAGMA user_version = 9"), "cannot open Tesmo schema version 9"},
        Refusal{"Version10",
                altered_fixture(8, "CREATE INDEX focus_window ON focus_sessions (start_at, end_at, task_id); "
                                   "PRAGMA user_version = 10"),
                "cannot open Tesmo schema version 10"},
        Refusal{"Version5WithoutFocusSegments",
                altered_fixture(5, "DROP TABLE active_focus_segments"),
                "no such table: active_focus_segments"},
        Refusal{"CoreTableMissing",
                altered_fixture(3, "DROP TABLE classification_rules"),
                "database is not a recognized Tesmo database"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST(StoreOpen, ZoneMismatchKeepsTheStoredZoneText) {
  TempDir dir;
  const auto path = dir / "tesmo.sqlite3";
  ASSERT_TRUE(Store::open(path, zone("Europe/Berlin")).has_value());
  auto opened = Store::open(path, zone("Asia/Shanghai"));
  ASSERT_FALSE(opened.has_value());
  EXPECT_EQ(opened.error().kind(), Error::ReportZoneMismatch);
  EXPECT_EQ(opened.error().noun(), "Europe/Berlin");
}

}  // namespace
}  // namespace tesmo_core::store
