// Scheduling a restore through the headless harness, and the next start applying what was scheduled.
#include "data/scheduled_restore.hpp"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <regex>

#include "data/pending_restore.hpp"
#include "fake/fake_platform.hpp"
#include "support/storage_harness.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::StorageHarness;

class ScheduledRestore : public ::testing::Test {
 protected:
  void SetUp() override {
    s.store();
    fs::create_directory(s.backups());
  }
  std::string schedule(const std::string& name) {
    return R"({"name":)" + nlohmann::json(name).dump() + "}";
  }
  fs::path request_path() const { return s.data() / "restore-pending.json"; }

  StorageHarness s;
};

TEST_F(ScheduledRestore, WritesTheRequestTakesASafetyCopyAndAnswersRestartRequired) {
  ASSERT_TRUE(s.store().set_metadata("marker", "live"));
  testing::make_database(s.backups() / "chosen.sqlite3", "restored");
  const mode_t old_mask = ::umask(022);
  ordered_json reply = s.ok("schedule_data_restore", schedule("chosen.sqlite3"));
  ::umask(old_mask);

  const std::string backup = (s.backups() / "chosen.sqlite3").string();
  std::vector<std::string> keys;
  for (const auto& item : reply.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"backupPath", "safetyBackupPath", "restartRequired"}));
  EXPECT_EQ(reply["backupPath"], backup);
  EXPECT_EQ(reply["restartRequired"], true);
  const std::string safety = reply["safetyBackupPath"];
  EXPECT_TRUE(std::regex_match(fs::path(safety).filename().string(),
                               std::regex("tesmo-pre-restore-1750000000-[0-9a-f-]{36}\\.sqlite3")));
  EXPECT_EQ(fs::path(safety).parent_path(), s.backups());

  // The request's exact bytes: two-space indentation, fixed key order, no newline at the end.
  const std::string expected = "{\n  \"backupPath\": \"" + backup + "\",\n  \"safetyBackupPath\": \"" + safety +
                               "\",\n  \"requestedAt\": 1750000000\n}";
  EXPECT_EQ(testing::read_file(request_path()), expected);
  EXPECT_EQ(testing::mode_of(request_path()), 0600u);
  EXPECT_EQ(testing::mode_of(s.backups()), 0700u);
  EXPECT_FALSE(fs::exists(s.data() / "restore-pending.json.tmp"));
  // The safety copy is complete and current.
  auto zone = tesmo_core::store::Store::inspect_backup(safety);
  ASSERT_TRUE(zone);
  EXPECT_EQ(testing::query_int(safety, "SELECT count(*) FROM tesmo_metadata WHERE key='marker' AND value='live'"), 1);
  EXPECT_TRUE(s.h.fakes.events.names().empty());

  // The next start applies it: the store closes with the program, the restore runs before it opens again.
  s.h.with_core([](AppCore& core) { core.store.reset(); });
  ASSERT_TRUE(apply_pending_restore(s.db(), s.h.fakes.clocks));
  EXPECT_FALSE(fs::exists(request_path()));
  auto value = s.store().get_metadata("marker");
  ASSERT_TRUE(value && *value);
  EXPECT_EQ(**value, "restored");
}

TEST_F(ScheduledRestore, SchedulingTwiceLeavesTheLaterRequestAndTwoSafetyCopies) {
  testing::make_database(s.backups() / "first.sqlite3", "1");
  testing::make_database(s.backups() / "second.sqlite3", "2");
  s.ok("schedule_data_restore", schedule("first.sqlite3"));
  s.h.fakes.clocks.set_wall(1'750'000'100);
  s.ok("schedule_data_restore", schedule("second.sqlite3"));
  EXPECT_EQ(testing::names_with_prefix(s.backups(), "tesmo-pre-restore-").size(), 2u);
  auto request = nlohmann::json::parse(testing::read_file(request_path()));
  EXPECT_EQ(request["backupPath"], (s.backups() / "second.sqlite3").string());
  EXPECT_EQ(request["requestedAt"], 1'750'000'100);
}

TEST_F(ScheduledRestore, RefusalsInTheirOrderLeaveNoRequestAndNoSafetyCopy) {
  testing::make_database(s.backups() / "zone.sqlite3", "z", "Europe/Berlin");
  std::ofstream(s.backups() / "junk.sqlite3") << "not a database";
  fs::create_directory(s.backups() / "folder.sqlite3");
  testing::make_database(s.backups() / "dangling.sqlite3", "d");
  testing::run_sql(s.backups() / "dangling.sqlite3",
                   "PRAGMA foreign_keys = OFF; INSERT INTO projects (id, parent_id, name, created_at) VALUES "
                   "('7d0c1f6e-3b4a-4c5d-8e9f-0a1b2c3d4e5f', 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee', 'orphan', 0)");
  testing::make_database(s.backups() / "nozone.sqlite3", "n");
  testing::run_sql(s.backups() / "nozone.sqlite3", "DELETE FROM tesmo_metadata WHERE key='report_zone';");
  tesmo_test::TempDir elsewhere;
  testing::make_database(elsewhere.path() / "outside.sqlite3", "o");
  fs::create_symlink(elsewhere.path() / "outside.sqlite3", s.backups() / "outside.sqlite3");
  fs::create_symlink(s.backups() / "missing-target", s.backups() / "broken.sqlite3");

  struct Case {
    const char* name;
    const char* error;
  };
  const Case cases[] = {
      {"missing.sqlite3", "backup_not_found"},
      {"folder.sqlite3", "backup_not_found"},
      {"broken.sqlite3", "backup_not_found"},
      // Accepted by the listing's rules but never restorable: refused now, not at every later start.
      {"outside.sqlite3", "restore_backup_outside_managed_directory"},
      {"junk.sqlite3", "storage_error"},
      {"dangling.sqlite3", "invalid:backup foreign keys"},
      {"nozone.sqlite3", "invalid:backup report zone"},
      {"zone.sqlite3", "report_zone_mismatch"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.error("schedule_data_restore", schedule(c.name)), c.error) << c.name;
  EXPECT_FALSE(fs::exists(request_path()));
  EXPECT_TRUE(testing::names_with_prefix(s.backups(), "tesmo-pre-restore").empty());
  EXPECT_EQ(testing::mode_of(s.backups()), 0700u);
}

TEST_F(ScheduledRestore, ALinkInsideTheBackupsFolderIsAccepted) {
  testing::make_database(s.backups() / "real.sqlite3", "r");
  fs::create_symlink("real.sqlite3", s.backups() / "alias.sqlite3");
  ordered_json reply = s.ok("schedule_data_restore", schedule("alias.sqlite3"));
  EXPECT_EQ(reply["backupPath"], (s.backups() / "alias.sqlite3").string());
}

// A request that cannot be written leaves the earlier request as it was; the safety copy stays.
TEST_F(ScheduledRestore, ARequestThatCannotBeWrittenLeavesTheEarlierOne) {
  testing::make_database(s.backups() / "first.sqlite3", "1");
  testing::make_database(s.backups() / "second.sqlite3", "2");
  s.ok("schedule_data_restore", schedule("first.sqlite3"));
  const std::string before = testing::read_file(request_path());
  fs::create_directory(s.data() / "restore-pending.json.tmp");  // the temporary file cannot be created
  EXPECT_EQ(s.error("schedule_data_restore", schedule("second.sqlite3")), "restore_request_failed");
  EXPECT_EQ(testing::read_file(request_path()), before);
  EXPECT_EQ(testing::names_with_prefix(s.backups(), "tesmo-pre-restore-").size(), 2u);
}

// A full disk while writing the request: the earlier request stays whole, and what was written of the new one
// never takes its place. Run in a child with a file-size limit smaller than the request.
TEST(WritePendingRestore, AFullDiskLeavesTheEarlierRequestWhole) {
  tesmo_test::TempDir dir;
  fake::FakePlatform fakes;
  AppCore core(dir.path() / "tesmo.sqlite3", fakes.clocks, fakes.console);
  const PendingRestore earlier{(dir.path() / "backups/a.sqlite3").string(), "/s", 1};
  ASSERT_TRUE(write_pending_restore(core, earlier));
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const PendingRestore later{(dir.path() / "backups" / std::string(200, 'b')).string() + ".sqlite3", "/s", 2};
    auto written = write_pending_restore(core, later);
    ::_exit(!written && written.error() == "restore_request_failed" ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(testing::read_file(dir.path() / "restore-pending.json"), pending_restore_text(earlier));
}

TEST(PendingRestoreText, AnAbsentSafetyPathIsNullAndTextIsWrittenAsIs) {
  EXPECT_EQ(pending_restore_text(PendingRestore{"/d/backups/b\"ä.sqlite3", std::nullopt, -5}),
            "{\n  \"backupPath\": \"/d/backups/b\\\"ä.sqlite3\",\n  \"safetyBackupPath\": null,\n"
            "  \"requestedAt\": -5\n}");
}

}  // namespace
}  // namespace tesmo
