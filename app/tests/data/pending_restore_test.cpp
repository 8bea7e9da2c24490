#include "data/pending_restore.hpp"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "fake/fake_clocks.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
using tesmo_core::store::Store;
using tesmo_core::time::ReportZone;

class PendingRestore : public ::testing::Test {
 protected:
  tesmo_test::TempDir tmp;
  fs::path dir = tmp.path();
  fs::path db = dir / "tesmo.sqlite3";
  fs::path backups = dir / "backups";
  fake::FakeClocks clocks;

  void SetUp() override {
    fs::create_directory(backups);
    clocks.set_wall(1'800'000'000);
  }

  static void make_db(const fs::path& path, const std::string& marker, std::string_view zone = kAppReportZone) {
    auto store = Store::open(path, *ReportZone::find(zone));
    ASSERT_TRUE(store);
    ASSERT_TRUE(store->set_metadata("marker", marker));
  }

  static std::optional<std::string> marker(const fs::path& path) {
    auto store = Store::open(path, *ReportZone::find(kAppReportZone));
    if (!store) return std::nullopt;
    auto value = store->get_metadata("marker");
    if (!value || !*value) return std::nullopt;
    return **value;
  }

  void write_request(const std::string& text) { std::ofstream(dir / kPendingRestoreName) << text; }
  void request(const fs::path& backup) {
    write_request(R"({"backupPath":)" + nlohmann::json(backup.string()).dump() + R"(,"safetyBackupPath":null,"requestedAt":1})");
  }

  std::vector<std::string> files(const fs::path& folder, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) {
      auto name = e.path().filename().string();
      if (name.starts_with(prefix)) out.push_back(name);
    }
    return out;
  }
};

TEST_F(PendingRestore, NoRequestDoesNothing) {
  make_db(db, "old");
  EXPECT_TRUE(apply_pending_restore(db, clocks));
  EXPECT_EQ(marker(db), "old");
  EXPECT_TRUE(files(backups, "").empty());
}

TEST_F(PendingRestore, AppliesAfterAFreshSafetyCopy) {
  make_db(db, "old");
  make_db(backups / "user.sqlite3", "new");
  // A safety copy named by the request is not trusted to be current: a new one is taken.
  make_db(backups / "earlier.sqlite3", "stale");
  write_request(R"({"backupPath":")" + (backups / "user.sqlite3").string() + R"(","safetyBackupPath":")" +
                (backups / "earlier.sqlite3").string() + R"(","requestedAt":5,"other":1})");
  ASSERT_TRUE(apply_pending_restore(db, clocks));

  EXPECT_EQ(marker(db), "new");
  EXPECT_FALSE(fs::exists(dir / kPendingRestoreName));
  auto safety = files(backups, "tesmo-pre-restore-1800000000-");
  ASSERT_EQ(safety.size(), 1u);
  EXPECT_EQ(marker(backups / safety[0]), "old");
  EXPECT_TRUE(files(dir, "tesmo-restore-").empty());
  struct stat st;
  ASSERT_EQ(::stat(db.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(PendingRestore, FirstStartWithoutADatabaseTakesNoSafetyCopy) {
  make_db(backups / "user.sqlite3", "new");
  request(backups / "user.sqlite3");
  ASSERT_TRUE(apply_pending_restore(db, clocks));
  EXPECT_EQ(marker(db), "new");
  EXPECT_EQ(files(backups, "tesmo-pre-restore").size(), 0u);
}

TEST_F(PendingRestore, Refusals) {
  make_db(db, "old");
  make_db(backups / "user.sqlite3", "new");
  make_db(backups / "berlin.sqlite3", "new", "Europe/Berlin");
  make_db(dir / "outside.sqlite3", "new");
  std::ofstream(backups / "garbage.sqlite3") << "not a database";
  fs::create_symlink(dir / "outside.sqlite3", backups / "link-out.sqlite3");
  fs::create_directory(dir / "backups2");
  make_db(dir / "backups2" / "prefix.sqlite3", "new");

  auto json_path = [](const fs::path& p) { return nlohmann::json(p.string()).dump(); };
  struct Case {
    std::string request;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"not json", "restore_request_invalid"},
      {"[1]", "restore_request_invalid"},
      {R"({"backupPath":"x"})", "restore_request_invalid"},
      {R"({"backupPath":"x","requestedAt":"1"})", "restore_request_invalid"},
      {R"({"backupPath":7,"requestedAt":1})", "restore_request_invalid"},
      {R"({"backupPath":"x","requestedAt":1,"safetyBackupPath":3})", "restore_request_invalid"},
      {R"({"backupPath":"x","requestedAt":1} trailing)", "restore_request_invalid"},
      {R"({"backupPath":)" + json_path(backups / "gone.sqlite3") + R"(,"requestedAt":1})", "restore_backup_missing"},
      {R"({"backupPath":)" + json_path(dir / "outside.sqlite3") + R"(,"requestedAt":1})",
       "restore_backup_outside_managed_directory"},
      {R"({"backupPath":)" + json_path(backups / "link-out.sqlite3") + R"(,"requestedAt":1})",
       "restore_backup_outside_managed_directory"},
      {R"({"backupPath":)" + json_path(dir / "backups2" / "prefix.sqlite3") + R"(,"requestedAt":1})",
       "restore_backup_outside_managed_directory"},
      {R"({"backupPath":)" + json_path(backups / "berlin.sqlite3") + R"(,"requestedAt":1})", "report_zone_mismatch"},
      {R"({"backupPath":)" + json_path(backups / "garbage.sqlite3") + R"(,"requestedAt":1})", "storage_error"},
  };
  for (const auto& c : cases) {
    write_request(c.request);
    auto result = apply_pending_restore(db, clocks);
    ASSERT_FALSE(result) << c.request;
    EXPECT_EQ(result.error(), c.code) << c.request;
    EXPECT_TRUE(fs::exists(dir / kPendingRestoreName)) << "a refused request stays";
    EXPECT_EQ(marker(db), "old");
  }
  EXPECT_TRUE(files(dir, "tesmo-restore-").empty());

  // A link that resolves inside the backups folder is accepted.
  fs::create_symlink(backups / "user.sqlite3", dir / "link-in.sqlite3");
  request(dir / "link-in.sqlite3");
  EXPECT_TRUE(apply_pending_restore(db, clocks));
  EXPECT_EQ(marker(db), "new");

  fs::remove_all(backups);
  request(dir / "outside.sqlite3");
  EXPECT_EQ(apply_pending_restore(db, clocks).error(), "restore_backup_directory_missing");

  clocks.set_wall(-5);
  fs::create_directory(backups);
  make_db(backups / "user.sqlite3", "newer");
  request(backups / "user.sqlite3");
  EXPECT_EQ(apply_pending_restore(db, clocks).error(), "system_clock_invalid");
}

TEST(PathInside, WholeComponents) {
  EXPECT_TRUE(path_inside("/d/backups/a.sqlite3", "/d/backups"));
  EXPECT_TRUE(path_inside("/d/backups/x/a.sqlite3", "/d/backups/"));
  EXPECT_FALSE(path_inside("/d/backups2/a.sqlite3", "/d/backups"));
  EXPECT_FALSE(path_inside("/d/backups", "/d/backups"));
  EXPECT_FALSE(path_inside("/d/a.sqlite3", "/d/backups"));
}

// A restore killed at any step leaves the old or the new database, never a mix, and is never applied twice: the
// next start either finishes it (the request was still there) or finds nothing to do.
TEST_F(PendingRestore, KilledAtEachStepLeavesOldOrNew) {
  for (const char* at : {"inspected", "safety_copy", "copied", "synced", "request_consumed", "journal_removed",
                         "replaced"}) {
    SCOPED_TRACE(at);
    fs::remove_all(dir / "run");
    const fs::path run = dir / "run";
    fs::create_directories(run / "backups");
    const fs::path live = run / "tesmo.sqlite3";
    make_db(live, "old");
    make_db(run / "backups" / "user.sqlite3", "new");
    std::ofstream(run / kPendingRestoreName)
        << R"({"backupPath":)" << nlohmann::json((run / "backups" / "user.sqlite3").string()).dump()
        << R"(,"requestedAt":1})";

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      fake::FakeClocks child_clocks;
      child_clocks.set_wall(1'800'000'000);
      (void)apply_pending_restore(live, child_clocks, [at](std::string_view step) {
        if (step == at) ::raise(SIGKILL);
      });
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));

    auto after_kill = marker(live);
    ASSERT_TRUE(after_kill == "old" || after_kill == "new") << after_kill.value_or("(unreadable)");
    const bool consumed = !fs::exists(run / kPendingRestoreName);
    if (after_kill == "new") {
      EXPECT_TRUE(consumed);
    }

    // The next start.
    ASSERT_TRUE(apply_pending_restore(live, clocks));
    auto final_marker = marker(live);
    EXPECT_EQ(final_marker, consumed ? after_kill : std::optional<std::string>("new"));
    EXPECT_FALSE(fs::exists(run / kPendingRestoreName));
  }
}

}  // namespace
}  // namespace tesmo
