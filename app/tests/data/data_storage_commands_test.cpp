// The storage record and the backups the person makes and deletes, through the headless harness.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "data/data_storage.hpp"
#include "support/storage_harness.hpp"
#include "tesmo_core/clipboard.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::kStorageNow;
using testing::StorageHarness;

std::vector<std::string> keys_of(const ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

void set_mtime(const fs::path& path, std::int64_t seconds) {
  timespec times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

void capture_clip(tesmo_core::store::Store& store, const std::string& text) {
  tesmo_core::clipboard::ClipboardCapture capture{"text", text, std::nullopt, "hash-" + text, text,
                                                  std::nullopt, std::nullopt, text.size()};
  ASSERT_TRUE(store.capture_clipboard(capture, tesmo_core::time::Timestamp::create(kStorageNow).value()));
}

TEST(DataStorage, WithoutABackupsFolderTheListingIsEmptyAndNothingIsCreated) {
  StorageHarness s;
  ordered_json reply = s.ok("get_data_storage");
  EXPECT_EQ(keys_of(reply), (std::vector<std::string>{"dbPath", "dataDir", "backupsDir", "dbSizeBytes", "backups"}));
  EXPECT_EQ(reply["dbPath"], s.db().string());
  EXPECT_EQ(reply["dataDir"], s.data().string());
  EXPECT_EQ(reply["backupsDir"], s.backups().string());
  EXPECT_EQ(reply["backups"], ordered_json::array());
  EXPECT_FALSE(fs::exists(s.backups()));
  // The database and its write-ahead log count; the shared-memory index does not.
  fs::path wal = s.db().string() + "-wal";
  fs::path shm = s.db().string() + "-shm";
  std::uint64_t expected = fs::file_size(s.db()) + (fs::exists(wal) ? fs::file_size(wal) : 0);
  ASSERT_TRUE(fs::exists(shm));
  EXPECT_EQ(reply["dbSizeBytes"], expected);
}

TEST(DataStorage, ABackupIsAPrivateValidCopyInAPrivateFolder) {
  StorageHarness s;
  const mode_t old_mask = ::umask(022);
  ordered_json reply = s.ok("create_data_backup");
  ::umask(old_mask);
  EXPECT_EQ(testing::mode_of(s.backups()), 0700u);
  ASSERT_EQ(reply["backups"].size(), 1u);
  const ordered_json& backup = reply["backups"][0];
  EXPECT_EQ(keys_of(backup),
            (std::vector<std::string>{"name", "path", "sizeBytes", "createdAt", "schemaVersion", "valid"}));
  const std::string name = backup["name"];
  EXPECT_TRUE(std::regex_match(name, std::regex("tesmo-backup-1750000000-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-"
                                                "[89ab][0-9a-f]{3}-[0-9a-f]{12}\\.sqlite3")))
      << name;
  EXPECT_EQ(backup["path"], (s.backups() / name).string());
  EXPECT_EQ(backup["sizeBytes"], fs::file_size(s.backups() / name));
  EXPECT_EQ(backup["valid"], true);
  EXPECT_EQ(backup["schemaVersion"], 8);
  EXPECT_EQ(testing::mode_of(s.backups() / name), 0600u);
  EXPECT_GT(backup["createdAt"].get<std::int64_t>(), 0);
}

TEST(DataStorage, AFolderMadeByAnotherModeBecomesPrivateAgain) {
  StorageHarness s;
  fs::create_directory(s.backups());
  ::chmod(s.backups().c_str(), 0755);
  const mode_t old_mask = ::umask(077);
  s.ok("create_data_backup");
  ::umask(old_mask);
  EXPECT_EQ(testing::mode_of(s.backups()), 0700u);
}

TEST(DataStorage, ClipboardHistoryStaysInABackupOnlyWhenThePersonChoseIt) {
  struct Case {
    std::optional<std::string> include;
    std::int64_t rows;
  };
  const Case cases[] = {{"1", 2}, {"true", 0}, {"0", 0}, {std::nullopt, 0}};
  for (const Case& c : cases) {
    StorageHarness s;
    capture_clip(s.store(), "secret one");
    capture_clip(s.store(), "secret two");
    if (c.include) {
      ASSERT_TRUE(s.store().set_metadata("clipboard_backup_include", *c.include));
    }
    ordered_json reply = s.ok("create_data_backup");
    const fs::path backup = reply["backups"][0]["path"].get<std::string>();
    EXPECT_EQ(testing::query_int(backup, "SELECT count(*) FROM clipboard_items"), c.rows) << c.include.value_or("-");
    EXPECT_EQ(reply["backups"][0]["valid"], true);
  }
}

// The mend for a failed strip: a copy that still holds the clipboard rows the person left out does not stay.
TEST(DataStorage, ABackupWhoseClipboardStripFailsIsRemovedAndTheErrorAnswered) {
  StorageHarness s;
  capture_clip(s.store(), "password");
  // The copy carries the live database's schema, so a trigger there makes the strip's DELETE fail in the copy.
  testing::run_sql(s.db(),
                   "CREATE TRIGGER keep_clips BEFORE DELETE ON clipboard_items BEGIN SELECT RAISE(ABORT, 'no'); END;");
  EXPECT_EQ(s.error("create_data_backup"), "storage_error");
  EXPECT_TRUE(testing::names_with_prefix(s.backups(), "").empty());
  EXPECT_EQ(testing::query_int(s.db(), "SELECT count(*) FROM clipboard_items"), 1);
}

TEST(DataStorage, TheListingKeepsSqlite3EntriesNewestFirstAndInspectsEach) {
  StorageHarness s;
  fs::create_directory(s.backups());
  testing::make_database(s.backups() / "newest.sqlite3", "a");
  testing::make_database(s.backups() / "zone.sqlite3", "b", "Europe/Berlin");  // listed valid: zone not compared
  std::ofstream(s.backups() / "junk.sqlite3") << "not a database";
  std::ofstream(s.backups() / "notes.txt") << "x";
  std::ofstream(s.backups() / "junk.sqlite3-wal") << "";
  std::ofstream(s.backups() / "UPPER.SQLITE3") << "x";
  std::ofstream(s.backups() / ".sqlite3") << "x";  // a name without an extension
  fs::create_directory(s.backups() / "folder.sqlite3");
  tesmo_test::TempDir elsewhere;
  testing::make_database(elsewhere.path() / "outside.sqlite3", "c");
  fs::create_symlink(elsewhere.path() / "outside.sqlite3", s.backups() / "link.sqlite3");

  set_mtime(s.backups() / "newest.sqlite3", 1'700'000'300);
  set_mtime(s.backups() / "zone.sqlite3", 1'700'000'200);
  set_mtime(s.backups() / "junk.sqlite3", 1'700'000'100);
  set_mtime(s.backups() / "folder.sqlite3", 1'700'000'100);  // the same second as junk: folder order decides
  set_mtime(s.backups() / "link.sqlite3", 0);                // the link's own time, not its target's
  ordered_json reply = s.ok("get_data_storage");

  std::vector<std::string> same_second;
  DIR* dir = ::opendir(s.backups().c_str());
  while (const dirent* e = ::readdir(dir)) {
    std::string name = e->d_name;
    if (name == "junk.sqlite3" || name == "folder.sqlite3") same_second.push_back(name);
  }
  ::closedir(dir);

  std::vector<std::string> names;
  for (const auto& b : reply["backups"]) names.push_back(b["name"]);
  const std::vector<std::string> expected = {"newest.sqlite3", "zone.sqlite3", same_second[0], same_second[1],
                                             "link.sqlite3"};
  EXPECT_EQ(names, expected);
  const auto& by = [&](const std::string& name) -> const ordered_json& {
    for (const auto& b : reply["backups"]) {
      if (b["name"] == name) return b;
    }
    throw std::runtime_error("missing " + name);
  };
  EXPECT_EQ(by("newest.sqlite3")["valid"], true);
  EXPECT_EQ(by("newest.sqlite3")["createdAt"], 1'700'000'300);
  EXPECT_EQ(by("zone.sqlite3")["valid"], true);
  EXPECT_EQ(by("junk.sqlite3")["valid"], false);
  EXPECT_EQ(by("junk.sqlite3")["schemaVersion"], nullptr);
  EXPECT_EQ(by("folder.sqlite3")["valid"], false);
  const ordered_json& link = by("link.sqlite3");
  EXPECT_EQ(link["valid"], true);
  EXPECT_EQ(link["createdAt"], 0);
  EXPECT_EQ(link["sizeBytes"], (elsewhere.path() / "outside.sqlite3").string().size());  // lstat: the link itself

  // A file that changes between listings is inspected again, not answered from the earlier verdict.
  std::ofstream(s.backups() / "newest.sqlite3", std::ios::trunc) << "damaged";
  set_mtime(s.backups() / "newest.sqlite3", 1'700'000'300);
  EXPECT_EQ(s.ok("get_data_storage")["backups"][0]["valid"], false);
}

// get_data_storage inspects the backups before it locks AppCore; the listing under the lock trusts such a verdict
// only while the file is unchanged, so a backup damaged in between is reported as it is then.
TEST(DataStorage, AVerdictTakenBeforeTheLockIsUsedOnlyForAnUnchangedFile) {
  StorageHarness s;
  fs::create_directory(s.backups());
  testing::make_database(s.backups() / "kept.sqlite3", "a");
  testing::make_database(s.backups() / "damaged.sqlite3", "b");
  set_mtime(s.backups() / "kept.sqlite3", 1'700'000'200);
  set_mtime(s.backups() / "damaged.sqlite3", 1'700'000'100);
  inspect_backups_ahead(s.backups());
  std::ofstream(s.backups() / "damaged.sqlite3", std::ios::trunc) << "damaged";
  set_mtime(s.backups() / "damaged.sqlite3", 1'700'000'100);
  const ordered_json reply = s.ok("get_data_storage");
  ASSERT_EQ(reply["backups"].size(), 2u);
  EXPECT_EQ(reply["backups"][0]["name"], "kept.sqlite3");
  EXPECT_EQ(reply["backups"][0]["valid"], true);
  EXPECT_EQ(reply["backups"][1]["name"], "damaged.sqlite3");
  EXPECT_EQ(reply["backups"][1]["valid"], false);
  EXPECT_EQ(reply["backups"][1]["schemaVersion"], nullptr);
  // A folder that cannot be read is passed over as the listing passes it over.
  inspect_backups_ahead(s.backups() / "missing");
  // A poisoned lock still answers first, before any inspection.
  s.poison();
  EXPECT_EQ(s.error("get_data_storage"), "storage_unavailable");
}

TEST(DataStorage, ABackupNameIsCheckedBeforeTheLockAndBeforeAnySystemCall) {
  StorageHarness s;
  fs::create_directory(s.backups());
  std::ofstream(s.backups() / "tesmo-x.sqlite3-wal") << "journal";
  s.poison();
  struct Case {
    std::string name_json;
    std::string error;
  };
  const Case cases[] = {
      {R"("")", "invalid:backup name"},
      {R"("a/b.sqlite3")", "invalid:backup name"},
      {R"("../tesmo.sqlite3")", "invalid:backup name"},
      {R"("x.sqlite3/")", "invalid:backup name"},
      {R"("/abs.sqlite3")", "invalid:backup name"},
      {R"("backup.db")", "invalid:backup name"},
      {R"("backup.SQLITE3")", "invalid:backup name"},
      {R"("sqlite3")", "invalid:backup name"},
      // Cut at the NUL by the system, it would name the journal of another backup.
      {R"("tesmo-x.sqlite3-wal\u0000.sqlite3")", "invalid:backup name"},
      // Passes the check; the poisoned lock answers next.
      {R"(".sqlite3")", "storage_unavailable"},
      {R"("tesmo-backup-1-x.sqlite3")", "storage_unavailable"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.error("delete_data_backup", R"({"name":)" + c.name_json + "}"), c.error) << c.name_json;
    EXPECT_EQ(s.error("schedule_data_restore", R"({"name":)" + c.name_json + "}"), c.error) << c.name_json;
  }
  EXPECT_EQ(testing::read_file(s.backups() / "tesmo-x.sqlite3-wal"), "journal");
}

TEST(DataStorage, DeleteRemovesOneFileAndFailsForWhatIsNotAFile) {
  StorageHarness s;
  ordered_json made = s.ok("create_data_backup");
  const std::string name = made["backups"][0]["name"];
  std::ofstream(s.backups() / (name + "-wal")) << "";
  fs::create_directory(s.backups() / "folder.sqlite3");

  EXPECT_EQ(s.error("delete_data_backup", R"({"name":".sqlite3"})"), "backup_delete_failed");
  EXPECT_EQ(s.error("delete_data_backup", R"({"name":"missing.sqlite3"})"), "backup_delete_failed");
  EXPECT_EQ(s.error("delete_data_backup", R"({"name":"folder.sqlite3"})"), "backup_delete_failed");
  EXPECT_TRUE(fs::is_directory(s.backups() / "folder.sqlite3"));
  EXPECT_EQ(s.error("delete_data_backup", R"({})").find("name") != std::string::npos, true);  // decoding first

  ordered_json after = s.ok("delete_data_backup", R"({"name":")" + name + R"("})");
  EXPECT_FALSE(fs::exists(s.backups() / name));
  EXPECT_TRUE(fs::exists(s.backups() / (name + "-wal")));  // companions are not removed
  ASSERT_EQ(after["backups"].size(), 1u);
  EXPECT_EQ(after["backups"][0]["name"], "folder.sqlite3");
}

// A full disk while copying: the command answers an error, any partial file is listed as invalid, and the live
// database is untouched. Run in a child with a file-size limit (the limit covers every file the process writes).
TEST(DataStorage, ABackupThatCannotBeWrittenCompletelyFailsAndLeavesNothingThatCounts) {
  tesmo_test::TempDir dir;
  {
    auto store = tesmo_core::store::Store::open(dir.path() / "tesmo.sqlite3",
                                                *tesmo_core::time::ReportZone::find("Asia/Shanghai"));
    ASSERT_TRUE(store);
    for (int i = 0; i < 64; ++i) ASSERT_TRUE(store->set_metadata("filler:" + std::to_string(i), std::string(8192, 'x')));
    ASSERT_TRUE(store->checkpoint_wal());
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fake::CommandHarness h(dir.path(), [](CommandRegistry& r) { register_data_storage_commands(r); });
    (void)h.call("get_data_storage");  // the store opens before the limit
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64 * 1024, 64 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    auto reply = h.call("create_data_backup");
    ::_exit(!reply && reply.error() == "storage_error" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  fake::CommandHarness h(dir.path(), [](CommandRegistry& r) { register_data_storage_commands(r); });
  auto reply = h.call("get_data_storage");
  ASSERT_TRUE(reply);
  const ordered_json listing = ordered_json::parse(*reply);
  for (const auto& backup : listing["backups"]) EXPECT_EQ(backup["valid"], false);
  EXPECT_EQ(testing::query_int(dir.path() / "tesmo.sqlite3", "SELECT count(*) FROM tesmo_metadata WHERE key LIKE 'filler:%'"),
            64);
}

}  // namespace
}  // namespace tesmo

namespace tesmo {
namespace {

// The refusals every backup-taking command shares, in their order: the lock, the clock, then the folder.
TEST(DataStorage, BackupTakingCommandsRefuseInTheirOrder) {
  const std::pair<const char*, const char*> commands[] = {
      {"create_data_backup", "{}"},
      {"schedule_data_restore", R"({"name":"x.sqlite3"})"},
      {"purge_historical_data", R"({"days":30,"includeScreen":true,"includeFocus":false})"},
  };
  for (const auto& [name, args] : commands) {
    testing::StorageHarness s;
    std::ofstream(s.backups()) << "a file where the folder goes";
    EXPECT_EQ(s.error(name, args), "backup_directory_failed") << name;
    s.h.fakes.clocks.set_wall(-5);
    EXPECT_EQ(s.error(name, args), "system_clock_invalid") << name;
    s.poison();
    EXPECT_EQ(s.error(name, args), "storage_unavailable") << name;
    EXPECT_TRUE(s.h.fakes.events.names().empty()) << name;
  }
  testing::StorageHarness s;
  s.store();
  s.h.fakes.clocks.set_wall(-5);
  EXPECT_EQ(s.error("run_storage_maintenance"), "system_clock_invalid");
  EXPECT_TRUE(s.ok("get_data_storage").contains("backups"));  // the listing needs no clock
}

}  // namespace
}  // namespace tesmo
