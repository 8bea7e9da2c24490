#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/clipboard_fixture.hpp"
#include "tesmo_core/clipboard.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {
namespace {

namespace fs = std::filesystem;
namespace fixture = clipboard_fixture;

const std::string kTextMarker = "CLIPBOARD-TEXT-MARKER-5b1f0c";
const std::string kImageMarker = "CLIPBOARD-IMAGE-MARKER-93ad27";

time::Timestamp at(std::int64_t seconds) { return time::Timestamp::create(seconds).value(); }

class BackupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store_.emplace(fixture::open_store(db_path()));
    ASSERT_TRUE(store().set_metadata("backup_test_setting", "kept").has_value());

    clipboard::ClipboardCapture text;
    text.kind = "text";
    std::string content;
    for (int i = 0; i < 300; ++i) content += kTextMarker;
    text.content = content;
    text.content_hash = "h-text";
    text.preview = "marker text";
    text.byte_size = text.content->size();
    ASSERT_TRUE(store().capture_clipboard(text, at(100)).has_value());

    clipboard::ClipboardCapture image;
    image.kind = "image";
    std::vector<std::uint8_t> png;
    for (int i = 0; i < 2000; ++i) png.insert(png.end(), kImageMarker.begin(), kImageMarker.end());
    image.byte_size = png.size();
    image.image_png = std::move(png);
    image.content_hash = "h-image";
    image.preview = "Image";
    ASSERT_TRUE(store().capture_clipboard(image, at(200)).has_value());
    auto items = store().clipboard_items(std::nullopt, "image", false, 1).value();
    ASSERT_TRUE(store().toggle_clipboard_pin(items.at(0).id, at(200)).has_value());
  }

  Store& store() { return *store_; }
  fs::path db_path() const { return dir_.path() / "tesmo.sqlite3"; }
  fs::path backup_path(const std::string& name = "tesmo-backup-1.sqlite3") const { return dir_.path() / name; }

  // A fresh backup of the store, for tests that damage copies of it.
  fs::path make_backup(const std::string& name = "tesmo-backup-1.sqlite3") {
    fs::path path = backup_path(name);
    auto made = store().backup_to(path);
    if (!made) ADD_FAILURE() << made.error().message();
    return path;
  }

  fixture::TempDir dir_;
  std::optional<Store> store_;
};

void expect_error(const Error& error, Error::Kind kind, std::string_view noun = {}) {
  EXPECT_EQ(error.kind(), kind) << error.message();
  if (!noun.empty()) {
    EXPECT_EQ(error.noun(), noun) << error.message();
  }
}

TEST_F(BackupTest, ABackupIsACompleteOwnerOnlyCopyThatInspectionAccepts) {
  fs::path backup = make_backup();
  EXPECT_EQ(fixture::mode_of(backup), 0600u);
  // No journal or log beside it: the copy stands alone.
  EXPECT_FALSE(fs::exists(backup.string() + "-wal"));
  EXPECT_FALSE(fs::exists(backup.string() + "-journal"));

  auto identity = Store::inspect_backup(backup);
  ASSERT_TRUE(identity.has_value()) << identity.error().message();
  EXPECT_EQ(identity->first, "UTC");
  EXPECT_EQ(identity->second, 8);

  // Every table holds the same rows as the live database.
  fixture::RawDb live(db_path());
  fixture::RawDb copy(backup);
  const std::string tables =
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name";
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(live.get(), tables.c_str(), -1, &st, nullptr), SQLITE_OK);
  int table_count = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const std::string digest = "SELECT count(*) FROM \"" + name + "\"";
    EXPECT_EQ(copy.scalar(digest), live.scalar(digest)) << name;
    ++table_count;
  }
  sqlite3_finalize(st);
  EXPECT_EQ(table_count, 15);
  EXPECT_EQ(copy.scalar("SELECT count(*) FROM clipboard_items"), 2);
  EXPECT_EQ(copy.scalar("SELECT count(*) FROM tesmo_metadata WHERE key = 'backup_test_setting' AND value = 'kept'"),
            1);
  EXPECT_EQ(copy.scalar("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger'"),
            live.scalar("SELECT count(*) FROM sqlite_schema WHERE type = 'trigger'"));
  EXPECT_EQ(copy.scalar("PRAGMA application_id"), kApplicationId);

  // The store goes on working after the copy.
  EXPECT_EQ(store().clipboard_items(std::nullopt, std::nullopt, false, 10)->size(), 2u);
}

TEST_F(BackupTest, AnExistingDestinationIsRefusedWithoutFollowingLinks) {
  fs::path first = make_backup();
  const std::string before = fixture::read_file(first);

  fs::path file = backup_path("occupied.sqlite3");
  fixture::write_file(file, "not mine");
  fs::path folder = backup_path("a-folder.sqlite3");
  fs::create_directory(folder);
  fs::path dangling = backup_path("dangling.sqlite3");
  fs::path dangling_target = backup_path("would-be-created.sqlite3");
  fs::create_symlink(dangling_target, dangling);
  fs::path to_file = backup_path("link-to-file.sqlite3");
  fs::create_symlink(file, to_file);

  for (const fs::path& path : {first, file, folder, dangling, to_file}) {
    SCOPED_TRACE(path.filename().string());
    auto result = store().backup_to(path);
    ASSERT_FALSE(result.has_value());
    expect_error(result.error(), Error::Invalid, "backup destination already exists");
  }
  EXPECT_EQ(fixture::read_file(first), before);
  EXPECT_EQ(fixture::read_file(file), "not mine");
  EXPECT_FALSE(fs::exists(dangling_target));
}

TEST_F(BackupTest, DestinationPathsThatCannotBeWritten) {
  const fs::path not_utf8_path = dir_.path() / "backup-\xff\xfe.sqlite3";
  auto not_utf8 = store().backup_to(not_utf8_path);
  ASSERT_FALSE(not_utf8.has_value());
  expect_error(not_utf8.error(), Error::Invalid, "backup destination path");
  EXPECT_FALSE(fs::exists(not_utf8_path));

  auto missing_folder = store().backup_to(dir_.path() / "no-such-folder" / "backup.sqlite3");
  ASSERT_FALSE(missing_folder.has_value());
  expect_error(missing_folder.error(), Error::Sqlite);
}

TEST_F(BackupTest, ARelativeFileUriNameIsAPlainFile) {
  // "file:" would make SQLite parse the name as a URI; a backup must land in a file of exactly that name.
  const fs::path previous = fs::current_path();
  fs::current_path(dir_.path());
  auto made = store().backup_to("file:copy.sqlite3?mode=memory");
  fs::current_path(previous);
  ASSERT_TRUE(made.has_value()) << made.error().message();
  fs::path made_path = dir_.path() / "file:copy.sqlite3?mode=memory";
  ASSERT_TRUE(fs::is_regular_file(made_path));
  EXPECT_EQ(Store::inspect_backup(made_path).value().second, 8);
}

// Damaged and foreign files, each made from a real backup or from scratch.
TEST_F(BackupTest, InspectionRefusesWhatIsNotARestorableBackup) {
  fs::path good = make_backup();
  const std::string bytes = fixture::read_file(good);
  ASSERT_GT(bytes.size(), 8192u);

  struct Case {
    std::string name;
    std::function<void(const fs::path&)> make;
    Error::Kind kind;
    std::string_view noun;
  };
  auto truncated = [&](std::size_t size) {
    return [&, size](const fs::path& p) { fixture::write_file(p, std::string_view(bytes).substr(0, size)); };
  };
  auto edited = [&](std::string sql) {
    return [&, sql](const fs::path& p) {
      fixture::write_file(p, bytes);
      fixture::exec_sql(p, sql);
    };
  };
  std::vector<Case> cases = {
      // An empty file is an empty database: no application id.
      {"truncated to 0 bytes", truncated(0), Error::UnrecognizedDatabase, {}},
      {"truncated to 100 bytes", truncated(100), Error::Sqlite, {}},
      {"truncated to 4096 bytes", truncated(4096), Error::Sqlite, {}},
      {"truncated to half", truncated(bytes.size() / 2), Error::Sqlite, {}},
      {"random bytes",
       [](const fs::path& p) {
         std::mt19937 random(7);
         std::string noise(16384, '\0');
         for (char& c : noise) c = static_cast<char>(random());
         fixture::write_file(p, noise);
       },
       Error::Sqlite, {}},
      {"another program's database",
       [](const fs::path& p) {
         fixture::exec_sql(p, "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT); INSERT INTO notes VALUES (1, 'x')");
       },
       Error::UnrecognizedDatabase, {}},
      {"wrong application id", edited("PRAGMA application_id = 1413829454"), Error::UnrecognizedDatabase, {}},
      {"schema version 4", edited("PRAGMA user_version = 4"), Error::UnrecognizedDatabase, {}},
      {"schema version 9", edited("PRAGMA user_version = 9"), Error::UnrecognizedDatabase, {}},
      {"schema version 10", edited("PRAGMA user_version = 10"), Error::UnrecognizedDatabase, {}},
      {"a core table missing", edited("DROP TABLE daily_summaries"), Error::UnrecognizedDatabase, {}},
      {"a dangling foreign key",
       edited("PRAGMA foreign_keys = OFF; INSERT INTO projects (id, parent_id, name, created_at) VALUES "
              "('7d0c1f6e-3b4a-4c5d-8e9f-0a1b2c3d4e5f', 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee', 'orphan', 0)"),
       Error::Invalid, "backup foreign keys"},
      {"no report-zone row", edited("DELETE FROM tesmo_metadata WHERE key = 'report_zone'"), Error::Invalid,
       "backup report zone"},
      {"a folder named like a backup", [](const fs::path& p) { fs::create_directory(p); }, Error::Sqlite, {}},
      {"nothing at the path", [](const fs::path&) {}, Error::Sqlite, {}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path path = backup_path("tesmo-backup-case-" + std::to_string(n++) + ".sqlite3");
    c.make(path);
    const bool existed = fs::exists(path);
    const std::string before = existed && fs::is_regular_file(path) ? fixture::read_file(path) : "";
    auto result = Store::inspect_backup(path);
    ASSERT_FALSE(result.has_value()) << "accepted";
    expect_error(result.error(), c.kind, c.noun);
    // Inspection changes nothing and creates nothing.
    EXPECT_EQ(fs::exists(path), existed);
    if (existed && fs::is_regular_file(path)) {
      EXPECT_EQ(fixture::read_file(path), before);
    }
  }
  // The untouched backup still passes, unchanged by being read.
  const std::string good_before = fixture::read_file(good);
  EXPECT_TRUE(Store::inspect_backup(good).has_value());
  EXPECT_EQ(fixture::read_file(good), good_before);
}

TEST_F(BackupTest, VersionsFiveToEightAreAccepted) {
  fs::path good = make_backup();
  const std::string bytes = fixture::read_file(good);
  for (int version : {5, 6, 7, 8}) {
    fs::path path = backup_path("tesmo-backup-v" + std::to_string(version) + ".sqlite3");
    fixture::write_file(path, bytes);
    fixture::exec_sql(path, "PRAGMA user_version = " + std::to_string(version));
    auto identity = Store::inspect_backup(path);
    ASSERT_TRUE(identity.has_value()) << version << ": " << identity.error().message();
    EXPECT_EQ(identity->second, version);
    EXPECT_EQ(identity->first, "UTC");
  }
}

TEST_F(BackupTest, AStrippedBackupHoldsNoClipboardRowAndNoClipboardBytes) {
  fs::path backup = make_backup();
  ASSERT_TRUE(fixture::file_contains(backup, kTextMarker));
  ASSERT_TRUE(fixture::file_contains(backup, kImageMarker));
  const auto size_before = fs::file_size(backup);

  ASSERT_TRUE(Store::strip_clipboard_from_backup(backup).has_value());
  EXPECT_EQ(fixture::scalar_sql(backup, "SELECT count(*) FROM clipboard_items"), 0);
  EXPECT_EQ(fixture::scalar_sql(backup, "PRAGMA freelist_count"), 0);
  EXPECT_FALSE(fixture::file_contains(backup, kTextMarker));
  EXPECT_FALSE(fixture::file_contains(backup, kImageMarker));
  EXPECT_LT(fs::file_size(backup), size_before);
  EXPECT_FALSE(fs::exists(backup.string() + "-journal"));
  EXPECT_EQ(fixture::mode_of(backup), 0600u);
  EXPECT_EQ(fixture::scalar_sql(backup, "SELECT count(*) FROM tesmo_metadata WHERE key = 'backup_test_setting'"), 1);
  auto identity = Store::inspect_backup(backup);
  ASSERT_TRUE(identity.has_value()) << identity.error().message();
  EXPECT_EQ(identity->second, 8);

  // The live history is untouched.
  EXPECT_EQ(store().clipboard_items(std::nullopt, std::nullopt, false, 10)->size(), 2u);
}

TEST_F(BackupTest, StrippingAFileWithoutClipboardHistoryFails) {
  fs::path foreign = backup_path("foreign.sqlite3");
  fixture::exec_sql(foreign, "CREATE TABLE notes (id INTEGER PRIMARY KEY)");
  auto result = Store::strip_clipboard_from_backup(foreign);
  ASSERT_FALSE(result.has_value());
  expect_error(result.error(), Error::Sqlite);
  EXPECT_NE(result.error().message().find("no such table"), std::string::npos) << result.error().message();

  auto missing = Store::strip_clipboard_from_backup(backup_path("missing.sqlite3"));
  ASSERT_FALSE(missing.has_value());
  expect_error(missing.error(), Error::Sqlite);
}

}  // namespace
}  // namespace tesmo_core::store
