// Purging old history and storage maintenance through the headless harness.
#include "data/storage_upkeep.hpp"

#include <gtest/gtest.h>

#include "support/storage_harness.hpp"
#include "tesmo_core/activity.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
using nlohmann::ordered_json;
using testing::kStorageNow;
using testing::StorageHarness;
using tesmo_core::time::Timestamp;

constexpr std::int64_t kDay = 86'400;
constexpr std::int64_t kOneDayCutoff = kStorageNow - kDay;  // 2025-06-14T15:06:40Z
// Local midnight (Asia/Shanghai) at the start of 2025-06-14: 2025-06-13T16:00:00Z.
constexpr std::int64_t kMidnight = 1'749'830'400;
const std::vector<std::string> kStateChanged = {"tesmo://state-changed"};

Timestamp at(std::int64_t seconds) { return Timestamp::create(seconds).value(); }
tesmo_core::time::LocalDate date(const char* text) { return *tesmo_core::time::parse_date(text); }

// A store with screen activity and focus sessions placed by the test.
struct History {
  // Non-idle screen activity over [start, end), a continuity of its own.
  void screen(std::int64_t start, std::int64_t end) {
    tesmo_core::activity::ActivitySample sample{tesmo_core::time::Interval::create(at(start), at(end)).value(),
                                                tesmo_core::Uuid::generate_v4(),
                                                "org.example.Editor",
                                                "Editor",
                                                tesmo_core::Category::Focus,
                                                tesmo_core::ActivityCategory::Development,
                                                false};
    auto recorded = s.store().record_activity(sample, at(kStorageNow));
    ASSERT_TRUE(recorded) << recorded.error().message();
  }
  // A finished focus session over [start, end) (backfilled over screen activity recorded for it).
  void focus(std::int64_t start, std::int64_t end, std::optional<tesmo_core::Uuid> task = std::nullopt) {
    screen(start, end);
    auto made = s.store().backfill(task, tesmo_core::time::Interval::create(at(start), at(end)).value(),
                                   at(kStorageNow));
    ASSERT_TRUE(made) << made.error().message();
  }
  tesmo_core::Uuid task() {
    auto project = s.store().ensure_default_project(at(1'700'000'000));
    tesmo_core::NewTask t;
    t.title = "Write";
    t.project_id = project->id;
    t.created_at = at(1'700'000'000);
    return *s.store().create_task_with_tags(t, {});
  }
  std::int64_t count(const char* table) {
    return testing::query_int(s.db(), std::string("SELECT count(*) FROM ") + table);
  }
  std::int64_t focus_on(const char* day) {
    auto rows = s.store().summaries(date(day), date(day));
    return rows && !rows->empty() ? (*rows)[0].focus_sec : 0;
  }
  static std::string args(std::uint32_t days, bool screen, bool focus) {
    return R"({"days":)" + std::to_string(days) + R"(,"includeScreen":)" + (screen ? "true" : "false") +
           R"(,"includeFocus":)" + (focus ? "true" : "false") + "}";
  }

  StorageHarness s;
};

struct Purge : ::testing::Test, History {};

TEST_F(Purge, ScopeIsCheckedBeforeTheLockAndTakesNoSafetyCopy) {
  s.store();
  s.poison();
  EXPECT_EQ(s.error("purge_historical_data", args(0, true, true)), "invalid:purge scope");
  EXPECT_EQ(s.error("purge_historical_data", args(3651, true, false)), "invalid:purge scope");
  EXPECT_EQ(s.error("purge_historical_data", args(30, false, false)), "invalid:purge scope");
  // Within the scope the poisoned lock answers.
  EXPECT_EQ(s.error("purge_historical_data", args(3650, false, true)), "storage_unavailable");
  EXPECT_EQ(s.error("purge_historical_data", args(1, true, false)), "storage_unavailable");
  // A missing or mistyped argument is the shell's own decoding error.
  EXPECT_NE(s.error("purge_historical_data", R"({"days":-1,"includeScreen":true,"includeFocus":true})"),
            "invalid:purge scope");
  EXPECT_FALSE(fs::exists(s.backups()));
  EXPECT_TRUE(s.h.fakes.events.names().empty());
}

// A row goes when it ends at or before the cutoff; one second later it stays whole.
TEST(PurgeBoundary, TheCutoffSecondIsTheLastOneDeleted) {
  struct Case {
    bool screen;
    std::int64_t end;
    std::uint64_t deleted;
  };
  const Case cases[] = {{true, kOneDayCutoff, 1}, {true, kOneDayCutoff + 1, 0},
                        {false, kOneDayCutoff, 1}, {false, kOneDayCutoff + 1, 0}};
  for (const Case& c : cases) {
    History f;
    if (c.screen) {
      f.screen(c.end - 3600, c.end);
    } else {
      f.focus(c.end - 3600, c.end);
    }
    ordered_json reply = f.s.ok("purge_historical_data", History::args(1, c.screen, !c.screen));
    EXPECT_EQ(reply["cutoff"], kOneDayCutoff);
    EXPECT_EQ(reply[c.screen ? "screenDeleted" : "focusDeleted"], c.deleted) << c.screen << " " << c.end;
    EXPECT_EQ(reply[c.screen ? "focusDeleted" : "screenDeleted"], 0);
    // Screen rows recorded for a focus session are left alone by a focus-only purge.
    if (!c.screen) {
      EXPECT_EQ(f.count("screen_activities"), 1);
    }
  }
}

TEST_F(Purge, DeletesBothKindsAfterACompleteSafetyCopyAndTellsTheWindows) {
  const tesmo_core::Uuid t = task();
  focus(kMidnight - 1800, kMidnight + 1800, t);  // old, across local midnight
  focus(kStorageNow - 7200, kStorageNow - 3600, t);  // recent
  screen(kMidnight - 4000, kMidnight - 3000);
  ASSERT_GT(focus_on("2025-06-13"), 0);
  ASSERT_GT(focus_on("2025-06-14"), 0);
  const tesmo_core::Uuid run_before = s.h.with_core([&](AppCore& core) {
    core.screen_tracker.last_sample_at = kStorageNow - 2;
    return core.screen_tracker.continuity_id;
  });

  ordered_json reply = s.ok("purge_historical_data", args(1, true, true));
  std::vector<std::string> keys;
  for (const auto& item : reply.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"safetyBackupPath", "screenDeleted", "focusDeleted", "cutoff"}));
  EXPECT_EQ(reply["focusDeleted"], 1);
  EXPECT_EQ(reply["screenDeleted"], 3);  // the old row and the two halves under the old session
  s.h.with_core([&](AppCore& core) {
    EXPECT_NE(core.screen_tracker.continuity_id, run_before) << "the next sample starts a new run";
    EXPECT_FALSE(core.screen_tracker.last_sample_at.has_value());
  });
  EXPECT_EQ(s.h.fakes.events.names(), kStateChanged);

  // Both local days the old session touched show none of its time; the task keeps only the recent session.
  EXPECT_EQ(focus_on("2025-06-13"), 0);
  EXPECT_EQ(focus_on("2025-06-14"), 0);
  EXPECT_EQ(s.store().get_task(t)->actual_sec, 3600);

  // The safety copy was taken before anything went and is listed under its prefix.
  const fs::path safety = reply["safetyBackupPath"].get<std::string>();
  EXPECT_TRUE(safety.filename().string().starts_with("tesmo-pre-purge-1750000000-"));
  EXPECT_EQ(testing::query_int(safety, "SELECT count(*) FROM focus_sessions"), 2);
  EXPECT_EQ(testing::query_int(safety, "SELECT count(*) FROM screen_activities"), 4);
  EXPECT_EQ(testing::mode_of(safety), 0600u);
  ordered_json listing = s.ok("get_data_storage");
  ASSERT_EQ(listing["backups"].size(), 1u);
  EXPECT_EQ(listing["backups"][0]["path"], safety.string());
  EXPECT_EQ(listing["backups"][0]["valid"], true);
}

TEST_F(Purge, NothingOldEnoughStillTakesTheCopyAndTellsTheWindows) {
  screen(kStorageNow - 600, kStorageNow - 300);
  ordered_json reply = s.ok("purge_historical_data", args(30, true, true));
  EXPECT_EQ(reply["screenDeleted"], 0);
  EXPECT_EQ(reply["focusDeleted"], 0);
  EXPECT_EQ(reply["cutoff"], kStorageNow - 30 * kDay);
  EXPECT_TRUE(fs::exists(reply["safetyBackupPath"].get<std::string>()));
  EXPECT_EQ(s.h.fakes.events.names(), kStateChanged);
}

// A purge of many rows leaves a long journal; it is folded into the database file once the reply is sent (read
// from the file alone, the rows are gone), and the file stays whole.
TEST_F(Purge, ALongJournalIsFoldedIntoTheDatabaseFileAfterTheReply) {
  s.store();
  // 40,000 rows of 10 s, 20 s apart from a local midnight ten days before the cutoff's day: about 1,500 pages.
  testing::run_sql(s.db(), "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39999) "
                           "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, "
                           "app_name, category, is_afk) SELECT lower(hex(randomblob(16))), "
                           "date(" + std::to_string(kMidnight - 10 * kDay) + " + i * 20 + 28800, 'unixepoch'), " +
                           std::to_string(kMidnight - 10 * kDay) + " + i * 20, " +
                           std::to_string(kMidnight - 10 * kDay) + " + i * 20 + 10, 'c', 'org.example.Editor', "
                           "'Editor', 1, 0 FROM n; PRAGMA wal_checkpoint(TRUNCATE);");
  screen(kStorageNow - 600, kStorageNow - 300);
  const std::string file_alone = "file:" + s.db().string() + "?immutable=1";
  const auto rows_in_file = [&] {
    sqlite3* db = nullptr;
    std::int64_t count = -1;
    if (sqlite3_open_v2(file_alone.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "SELECT count(*) FROM screen_activities", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW) {
        count = sqlite3_column_int64(stmt, 0);
      }
      sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
  };
  ASSERT_EQ(rows_in_file(), 40'000);

  ordered_json reply = s.ok("purge_historical_data", args(1, true, false));
  EXPECT_EQ(reply["screenDeleted"], 40'000);
  ASSERT_TRUE(s.h.settle());
  EXPECT_EQ(rows_in_file(), 1);
  EXPECT_EQ(count("screen_activities"), 1);
  EXPECT_EQ(testing::query_int(s.db(), "SELECT count(*) FROM pragma_integrity_check WHERE integrity_check <> 'ok'"), 0);
}

TEST_F(Purge, ACutoffBefore1970IsRefusedAfterTheCopy) {
  s.h.fakes.clocks.set_wall(1000);
  EXPECT_EQ(s.error("purge_historical_data", args(1, true, false)), "invalid:UTC timestamp");
  EXPECT_EQ(testing::names_with_prefix(s.backups(), "tesmo-pre-purge-").size(), 1u);
  EXPECT_TRUE(s.h.fakes.events.names().empty());
}

TEST(StorageMaintenance, RebuildsTheSummariesFromTheFactsAndAnswersTheStatus) {
  History f;
  f.focus(kStorageNow - 3 * kDay, kStorageNow - 3 * kDay + 1500);
  f.focus(kStorageNow - 7200, kStorageNow - 3600);
  const auto before = f.s.store().summaries(date("2025-06-01"), date("2025-06-30"));
  ASSERT_TRUE(before);
  ASSERT_EQ(before->size(), 2u);
  testing::run_sql(f.s.db(), "DELETE FROM daily_summaries; INSERT INTO daily_summaries (date_str, focus_sec, "
                             "tasks_completed, screen_active_sec, screen_focus_sec, screen_distract_sec, "
                             "heatmap_level, updated_at) VALUES ('2020-01-01', 99999, 0, 0, 0, 0, 4, 0);");

  ordered_json reply = f.s.ok("run_storage_maintenance");
  std::vector<std::string> keys;
  for (const auto& item : reply.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "schemaVersion", "reportTimeZone", "dbPath", "dbSizeBytes",
                                            "lastError"}));
  EXPECT_EQ(reply["platform"], "macOS");
  EXPECT_EQ(reply["reportTimeZone"], "Asia/Shanghai");
  EXPECT_EQ(reply["lastError"], nullptr);
  EXPECT_EQ(f.s.h.fakes.events.names(), kStateChanged);
  const auto after = f.s.store().summaries(date("2020-01-01"), date("2025-06-30"));
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before);

  // Twice in a row: the same summaries.
  f.s.ok("run_storage_maintenance");
  EXPECT_EQ(*f.s.store().summaries(date("2020-01-01"), date("2025-06-30")), *before);
}

}  // namespace
}  // namespace tesmo
