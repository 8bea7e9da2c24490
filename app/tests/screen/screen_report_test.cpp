#include <gtest/gtest.h>

#include <sqlite3.h>

#include <limits>

#include "i18n/i18n.hpp"
#include "screen/model/screen_report.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::screen_activity {
namespace {

using tesmo_core::ActivityCategory;
using tesmo_core::Category;
using Json = nlohmann::ordered_json;

constexpr std::int64_t kMidnight = 1'749'916'800;  // 2025-06-15 00:00 in Asia/Shanghai
constexpr std::int64_t kNow = kMidnight + 36'000;  // 10:00

class Report : public ::testing::Test {
 protected:
  Report() {
    i18n::set_current(i18n::Lang::English);
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto opened = tesmo_core::store::Store::open(dir.path() / "tesmo.sqlite3", *zone);
    if (!opened) throw std::runtime_error(opened.error().message());
    store.emplace(std::move(*opened));
    tracker.enabled = true;
  }
  void row(std::int64_t start, std::int64_t end, std::string id, std::string name, Category c = Category::Neutral,
           ActivityCategory a = ActivityCategory::Other, bool afk = false) {
    tesmo_core::activity::ActivitySample s{tesmo_core::time::Interval::create(start, end).value(),
                                           tesmo_core::Uuid::generate_v4(), std::move(id), std::move(name), c, a, afk};
    auto done = store->record_activity(s, tesmo_core::time::Timestamp::create(std::max(end, kNow)).value());
    ASSERT_TRUE(done.has_value()) << done.error().message();
  }
  ScreenStatusDto at(std::string_view scope, std::int64_t now = kNow) {
    return tracker.build_dto_for_scope(*store, now, scope);
  }

  tesmo_test::TempDir dir;
  std::optional<tesmo_core::store::Store> store;
  ScreenTracker tracker;
};

TEST_F(Report, AnEmptyTodayCountsTheDaySoFarAsUnrecorded) {
  auto s = at("today");
  EXPECT_EQ(s.scope, "today");
  EXPECT_EQ(s.date_label, "2025-06-15");
  EXPECT_EQ(s.unrecorded_sec, 36'000);
  ASSERT_TRUE(s.comparison.has_value());
  EXPECT_FALSE(s.comparison->active_change_pct.has_value());
  EXPECT_TRUE(s.apps.empty() && s.categories.empty() && s.timeline.empty());
  EXPECT_EQ(at("date:2025-06-14").unrecorded_sec, 86'400) << "a past day counts whole";
  EXPECT_EQ(at("").scope, "today") << "an unknown scope reports today";
  EXPECT_EQ(at("Today").scope, "today");
}

TEST_F(Report, TotalsSharesTimelineAndComparisonOfOneDay) {
  row(kMidnight - 600, kMidnight + 1200, "org.editor", "Old name", Category::Focus, ActivityCategory::Development);
  row(kMidnight + 3600, kMidnight + 5400, "org.editor", "Editor", Category::Focus, ActivityCategory::Development);
  row(kMidnight + 6000, kMidnight + 7800, "com.game", "Game", Category::Distraction, ActivityCategory::Entertainment);
  row(kMidnight + 8000, kMidnight + 9800, "org.idle", "Idle", Category::Neutral, ActivityCategory::Other, true);
  row(kMidnight + 10'000, kMidnight + 10'059, "org.short", "Short", Category::Focus);
  row(kMidnight + 10'100, kMidnight + 10'160, "org.short", "Short", Category::Focus);
  row(kMidnight - 7200, kMidnight - 3600, "org.editor", "Editor", Category::Focus);  // yesterday: 3600 active

  auto s = at("today");
  // Today: 1200 (the part after midnight) + 1800 + 1800 + 59 + 60 active, 1800 idle.
  EXPECT_EQ(s.today_active_sec, 4919);
  EXPECT_EQ(s.today_focus_sec, 3119);
  EXPECT_EQ(s.today_distract_sec, 1800);
  EXPECT_EQ(s.today_neutral_sec, 0);
  EXPECT_EQ(s.today_afk_sec, 1800);
  EXPECT_EQ(s.unrecorded_sec, 36'000 - 4919 - 1800);
  ASSERT_EQ(s.apps.size(), 3u);
  EXPECT_EQ(s.apps[0].app_id, "org.editor");
  EXPECT_EQ(s.apps[0].app_name, "Editor") << "the last row decides the name";
  EXPECT_EQ(s.apps[0].session_count, 2);
  EXPECT_EQ(s.apps[0].last_seen_at, kMidnight + 5400);
  EXPECT_DOUBLE_EQ(s.apps[0].share_pct, 61.0);  // 3000 / 4919 = 60.988…
  EXPECT_EQ(s.apps[1].app_id, "com.game");
  ASSERT_EQ(s.categories.size(), 3u);
  EXPECT_EQ(s.categories[0].category, "development");
  EXPECT_EQ(s.categories[2].category, "other");
  ASSERT_EQ(s.timeline.size(), 6u) << "idle rows are on the timeline";
  // The row over midnight is stored per day; today's part starts at midnight.
  EXPECT_EQ(s.timeline[0].start_at, kMidnight);
  EXPECT_DOUBLE_EQ(s.timeline[0].start_pct, 0.0);
  EXPECT_DOUBLE_EQ(s.timeline[0].width_pct, 1.39);  // 1200 / 86400 = 1.3888…
  EXPECT_EQ(s.timeline[0].start_time_local, "00:00");
  EXPECT_EQ(s.timeline[1].start_time_local, "01:00");
  EXPECT_DOUBLE_EQ(s.timeline[1].start_pct, 4.17);
  EXPECT_FALSE(s.timeline[4].backfill_eligible) << "59 s";
  EXPECT_TRUE(s.timeline[5].backfill_eligible) << "60 s";
  EXPECT_FALSE(s.timeline[2].backfill_eligible) << "not focus";
  ASSERT_TRUE(s.comparison.has_value());
  EXPECT_EQ(s.comparison->active_sec, 3600 + 600);
  EXPECT_EQ(s.comparison->focus_sec, 4200);
  EXPECT_DOUBLE_EQ(*s.comparison->active_change_pct, 17.1);  // (4919 - 4200) / 4200 = 0.1711…
}

TEST_F(Report, TenOClockWithAnHourActiveAndHalfAnHourIdle) {
  row(kMidnight + 3600, kMidnight + 7200, "org.a", "A");
  row(kMidnight + 7200, kMidnight + 9000, "org.a", "A", Category::Neutral, ActivityCategory::Other, true);
  EXPECT_EQ(at("today").unrecorded_sec, 30'600);
}

TEST_F(Report, ScopeGrammarTable) {
  struct Case {
    std::string scope;
    std::string echoed;
    std::string label;
    bool failed;
  };
  for (const auto& c : std::vector<Case>{
           {"7d", "7d", "2025-06-09 ~ 2025-06-15", false},
           {"yesterday", "yesterday", "2025-06-14", false},
           {"date:2024-02-29", "date:2024-02-29", "2024-02-29", false},
           {"range:2025-01-01:2025-03-31", "range:2025-01-01:2025-03-31", "2025-01-01 ~ 2025-03-31", false},
           {"range:2024-06-14:2025-06-15", "range:2024-06-14:2025-06-15", "2024-06-14 ~ 2025-06-15", false},
           {"week:2025-06-15", "week:2025-06-15", "2025-06-09 ~ 2025-06-15", false},
           {"month:2024-02", "month:2024-02", "2024-02-01 ~ 2024-02-29", false},
           {"month:2025-12", "month:2025-12", "2025-12-01 ~ 2025-12-31", false},
           // Malformed: echoed as given, the label is the text after the prefix.
           {"date:2025-02-30", "date:2025-02-30", "2025-02-30", true},
           {"date:2025-6-1", "date:2025-6-1", "2025-6-1", true},
           {"date:../../x", "date:../../x", "../../x", true},
           {"range:2025-03-01:2025-01-01", "range:2025-03-01:2025-01-01", "2025-03-01:2025-01-01", true},
           {"range:2024-06-13:2025-06-15", "range:2024-06-13:2025-06-15", "2024-06-13:2025-06-15", true},
           {"range:2025-01-01:2025-01-02:2025-01-03", "range:2025-01-01:2025-01-02:2025-01-03",
            "2025-01-01:2025-01-02:2025-01-03", true},
           {"week:", "week:", "", true},
           {"month:2025-13", "month:2025-13", "2025-13", true},
           {"month:2025", "month:2025", "2025", true},
       }) {
    auto s = at(c.scope);
    EXPECT_EQ(s.scope, c.echoed) << c.scope;
    EXPECT_EQ(s.date_label, c.label) << c.scope;
    EXPECT_EQ(s.stage == "failed", c.failed) << c.scope;
    if (c.failed) {
      EXPECT_EQ(s.message, "Activity data could not be read; coverage unknown.");
      EXPECT_FALSE(s.comparison.has_value());
      EXPECT_EQ(s.unrecorded_sec, 0);
    } else {
      EXPECT_TRUE(s.comparison.has_value()) << c.scope;
    }
  }
}

TEST_F(Report, AMonthComparesWithTheSameNumberOfDaysBeforeIt) {
  row(kMidnight - 86'400 * 134, kMidnight - 86'400 * 134 + 100, "org.a", "A");  // 2025-02-01: inside February
  row(kMidnight - 86'400 * 135, kMidnight - 86'400 * 135 + 50, "org.a", "A");   // 2025-01-31: the period before
  row(kMidnight - 86'400 * 162, kMidnight - 86'400 * 162 + 30, "org.a", "A");   // 2025-01-04: its first day
  row(kMidnight - 86'400 * 163, kMidnight - 86'400 * 163 + 20, "org.a", "A");   // 2025-01-03: before it
  auto s = at("month:2025-02");
  EXPECT_EQ(s.date_label, "2025-02-01 ~ 2025-02-28");
  EXPECT_EQ(s.today_active_sec, 100);
  EXPECT_EQ(s.unrecorded_sec, 0) << "more than one day";
  ASSERT_EQ(s.timeline.size(), 1u);
  EXPECT_DOUBLE_EQ(s.timeline[0].start_pct, 0.0) << "no percentages over several days";
  ASSERT_TRUE(s.comparison.has_value());
  EXPECT_EQ(s.comparison->active_sec, 80);
  EXPECT_DOUBLE_EQ(*s.comparison->active_change_pct, 25.0);
}

TEST_F(Report, StagesInOrderAndTheLiveFieldsWhateverTheStage) {
  tracker.live_sample = LiveSample{Category::Focus, ActivityCategory::Development, "org.a", "A", 12, false};
  struct Case {
    bool enabled;
    std::optional<std::int64_t> pause;
    bool storage_failed, session_active, excluded, live;
    std::string stage;
  };
  for (const auto& c : std::vector<Case>{
           {false, kOpenEndedPause, true, true, true, true, "disabled"},
           {true, kNow - 5, true, true, true, true, "privacy_paused"},
           {true, std::nullopt, true, true, true, true, "failed"},
           {true, std::nullopt, false, true, true, true, "excluded"},
           {true, std::nullopt, false, true, false, false, "unknown"},
           {true, std::nullopt, false, true, false, true, "active"},
           {true, std::nullopt, false, false, true, true, "session_inactive"},
       }) {
    tracker.enabled = c.enabled;
    tracker.pause_deadline = c.pause;
    tracker.storage_failed = c.storage_failed;
    tracker.session_active = c.session_active;
    tracker.frontmost_excluded = c.excluded;
    auto live = c.live ? std::optional<LiveSample>(
                             LiveSample{Category::Focus, ActivityCategory::Development, "org.a", "A", 12, false})
                       : std::nullopt;
    tracker.live_sample = live;
    auto s = at("today");
    EXPECT_EQ(s.stage, c.stage);
    EXPECT_EQ(s.paused_until, c.pause);
    EXPECT_EQ(s.current_app_id.has_value(), c.live);
    EXPECT_EQ(s.idle_sec, c.live ? 12u : 0u);
  }
}

TEST_F(Report, JsonKeysInOrderNumbersKeepAFractionAndTheOpenPauseIsTheLargestInteger) {
  row(kMidnight + 100, kMidnight + 200, "org.a", "A");
  tracker.pause_deadline = kOpenEndedPause;
  Json j = at("today");
  std::vector<std::string> keys;
  for (const auto& item : j.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "enabled", "pausedUntil", "platformSupported", "stage", "message", "scope", "dateLabel",
                      "currentAppId", "currentAppName", "currentCategory", "currentActivityCategory", "isAfk",
                      "idleSec", "todayActiveSec", "todayFocusSec", "todayNeutralSec", "todayDistractSec",
                      "todayAfkSec", "unrecordedSec", "comparison", "apps", "categories", "timeline"}));
  const std::string text = j.dump();
  EXPECT_NE(text.find(R"("pausedUntil":9223372036854775807)"), std::string::npos);
  EXPECT_NE(text.find(R"("sharePct":100.0)"), std::string::npos);
  EXPECT_NE(text.find(R"("comparison":{"activeSec":0,"focusSec":0,"afkSec":0,"activeChangePct":null})"),
            std::string::npos);
  EXPECT_NE(text.find(R"("timeline":[{"id":")"), std::string::npos);
  EXPECT_NE(text.find(R"(","startAt":1749916900,"endAt":1749917000,"startTimeLocal":"00:01","endTimeLocal":"00:03",)"
                      R"("startPct":0.12,"widthPct":0.12,"durationSec":100,"appId":"org.a","appName":"A",)"
                      R"("category":"neutral","activityCategory":"other","isAfk":false,"backfillEligible":false}])"),
            std::string::npos)
      << text;
}

TEST_F(Report, AppsWithEqualTimeAreOrderedByName) {
  row(kMidnight + 100, kMidnight + 200, "org.z", "Zeta");
  row(kMidnight + 300, kMidnight + 400, "org.a", "Alpha");
  auto s = at("today");
  ASSERT_EQ(s.apps.size(), 2u);
  EXPECT_EQ(s.apps[0].app_name, "Alpha");
  EXPECT_DOUBLE_EQ(s.apps[0].share_pct, 50.0);
}

TEST_F(Report, KnownAppsListTheMonthTheLiveAppAndTheExcludedOnes) {
  row(kMidnight - 86'400 * 40, kMidnight - 86'400 * 40 + 60, "org.old", "Old");  // outside the 30 days
  row(kMidnight + 100, kMidnight + 200, "org.a", "A", Category::Neutral, ActivityCategory::Work);
  row(kMidnight + 300, kMidnight + 400, "org.a", "A2", Category::Neutral, ActivityCategory::Design);
  row(kMidnight + 500, kMidnight + 600, "org.idle", "Idle", Category::Neutral, ActivityCategory::Other, true);
  tracker.live_sample = LiveSample{Category::Neutral, ActivityCategory::Development, "com.microsoft.VSCode", "Code", 0,
                                   false};
  tracker.excluded_app_ids = {"COM.MICROSOFT.VSCODE", "org.secret", "ORG.A"};
  auto apps = known_apps(tracker, *store, kNow);
  ASSERT_EQ(apps.size(), 5u);
  EXPECT_EQ(apps[0].app_id, "com.microsoft.VSCode");
  EXPECT_EQ(apps[0].last_seen_at, kNow);
  EXPECT_EQ(apps[0].category, "focus") << "the verdict of now";
  EXPECT_TRUE(apps[0].excluded);
  EXPECT_EQ(apps[1].app_id, "org.a");
  EXPECT_EQ(apps[1].app_name, "A2");
  EXPECT_EQ(apps[1].activity_category, "design");
  EXPECT_EQ(apps[1].total_sec, 200);
  EXPECT_TRUE(apps[1].excluded);
  // The excluded ids without a row of their own, last seen never; the live app's spelling names its entry.
  EXPECT_EQ(apps[2].app_id, "COM.MICROSOFT.VSCODE");
  EXPECT_EQ(apps[2].app_name, "Code");
  EXPECT_EQ(apps[3].app_id, "ORG.A");
  EXPECT_EQ(apps[4].app_id, "org.secret");
  EXPECT_EQ(apps[4].app_name, "org.secret");
  EXPECT_EQ(apps[4].activity_category, "other");
  EXPECT_EQ(nlohmann::ordered_json(apps[4]).dump(),
            R"({"appId":"org.secret","appName":"org.secret","category":"neutral","totalSec":0,"lastSeenAt":0,)"
            R"("excluded":true,"activityCategory":"other"})");
}

}  // namespace
}  // namespace tesmo::screen_activity

namespace tesmo::screen_activity {
namespace {

// The report read under the lock and finished after it is the report built at once, for every kind of scope,
// a failed read (an id that does not parse) included.
TEST_F(Report, AReportReadThenFinishedIsTheReportBuiltAtOnce) {
  row(kMidnight - 600, kMidnight + 1200, "org.a", "A", Category::Focus, ActivityCategory::Development);
  row(kMidnight + 3600, kMidnight + 5399, "com.game", "Game", Category::Distraction, ActivityCategory::Entertainment);
  row(kMidnight + 8000, kMidnight + 9813, "org.idle", "Idle", Category::Neutral, ActivityCategory::Other, true);
  row(kMidnight - 3 * 86'400, kMidnight - 3 * 86'400 + 50, "org.a", "A2", Category::Focus);
  row(kMidnight - 9 * 86'400, kMidnight - 9 * 86'400 + 70, "org.b", "B", Category::Neutral);
  tracker.live_sample = LiveSample{Category::Focus, ActivityCategory::Design, "org.live", "Live", 3, false};
  auto both = [&](std::string_view scope) {
    return std::pair{screen_status_json_text(finish_report(tracker.read_report_for_scope(*store, kNow, scope))),
                     screen_status_json_text(at(scope))};
  };
  const char* scopes[] = {"today", "yesterday", "7d", "date:2025-06-12", "range:2025-06-01:2025-06-15",
                          "week:2025-06-15", "month:2025-06", "range:x", "", "date:2025-02-30"};
  for (const char* scope : scopes) {
    auto [split, whole] = both(scope);
    EXPECT_EQ(split, whole) << scope;
  }

  // A row whose id does not parse fails today's list, told the same way by both.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "tesmo.sqlite3").c_str(), &db), SQLITE_OK);
  const std::string insert =
      "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, category, "
      "is_afk) VALUES ('row-1', '2025-06-15', " + std::to_string(kMidnight + 20'000) + ", " +
      std::to_string(kMidnight + 20'005) + ", 'c', 'app', 'App', 1, 0)";
  EXPECT_EQ(sqlite3_exec(db, insert.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  auto [split, whole] = both("today");
  EXPECT_EQ(split, whole);
  EXPECT_EQ(at("today").stage, "failed");
}

TEST_F(Report, TheDirectTextsAreNlohmannsDumps) {
  row(kMidnight - 600, kMidnight + 1200, "org.\"quoted\"\n", "Név \xff", Category::Focus, ActivityCategory::Development);
  row(kMidnight + 3600, kMidnight + 5399, "com.game", "Game", Category::Distraction, ActivityCategory::Entertainment);
  row(kMidnight + 8000, kMidnight + 9813, "org.idle", "Idle", Category::Neutral, ActivityCategory::Other, true);
  row(kMidnight - 7200, kMidnight - 3607, "org.a", "A", Category::Focus);
  tracker.live_sample = LiveSample{Category::Focus, ActivityCategory::Design, "org.live", "Live", 3, false};
  for (const char* scope : {"today", "7d", "range:x"}) {
    for (std::optional<std::int64_t> pause : {std::optional<std::int64_t>(), std::optional<std::int64_t>(kOpenEndedPause)}) {
      tracker.pause_deadline = pause;
      auto status = at(scope);
      EXPECT_EQ(screen_status_json_text(status),
                nlohmann::ordered_json(status).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
          << scope;
      EXPECT_EQ(screen_status_json_pretty(status),
                nlohmann::ordered_json(status).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace))
          << scope;
    }
  }
}

// Statuses built by hand, so that every optional is seen absent and present and every list empty and full: the
// direct texts and nlohmann's dumps of to_json agree byte for byte in both layouts.
TEST(ScreenStatusText, BothWritersGiveTheSameBytes) {
  ScreenTimelineSegmentDto segment{"3f2b8c1e-0000-4000-8000-000000000001", 1'749'916'900, 1'749'917'000, "00:01",
                                   "00:03", 0.12, 33.3, 100, "com.tencent.微信", "微信 📝", "focus", "communication",
                                   false, true};
  ScreenTimelineSegmentDto odd{"", -1, std::numeric_limits<std::int64_t>::max(), "--:--", "--:--", 0.0, 1e-7, 0,
                               "org.\"quoted\"\n\ttab", "Név \xff\x01", "distraction", "entertainment", true, false};
  ScreenStatusDto full;
  full.enabled = true;
  full.paused_until = std::numeric_limits<std::int64_t>::max();
  full.stage = "active";
  full.message = "Estimated — “quotes” and </script>";
  full.scope = "range:2025-06-01:2025-06-15";
  full.date_label = "2025-06-01 ~ 2025-06-15";
  full.current_app_id = "org.live";
  full.current_app_name = "Живой ✓";
  full.current_category = "focus";
  full.current_activity_category = "design";
  full.is_afk = true;
  full.idle_sec = std::numeric_limits<std::uint64_t>::max();
  full.today_active_sec = 3600;
  full.today_focus_sec = 1800;
  full.today_neutral_sec = 1200;
  full.today_distract_sec = 600;
  full.today_afk_sec = -5;
  full.unrecorded_sec = 0;
  full.comparison = ScreenComparisonDto{7200, 3600, 60, -12.5};
  full.apps = {{"com.tencent.微信", "微信 📝", "focus", 1800, 50.0, 3, 1'749'917'000, "communication"},
               {"org.b", "", "neutral", 0, 0.1, 0, 0, "other"}};
  full.categories = {{"focus", 1800, 66.7}, {"distraction", 600, 100.0}};
  full.timeline = {segment, odd};

  ScreenStatusDto no_change = full;
  no_change.comparison->active_change_pct.reset();
  ScreenStatusDto empty;  // every optional absent, every list empty
  ScreenStatusDto lists_only = empty;
  lists_only.timeline = {odd};

  const auto dump = [](const ScreenStatusDto& status, int indent) {
    return Json(status).dump(indent, ' ', false, Json::error_handler_t::replace);
  };
  for (const ScreenStatusDto* status : {&full, &no_change, &empty, &lists_only}) {
    EXPECT_EQ(screen_status_json_text(*status), dump(*status, -1));
    EXPECT_EQ(screen_status_json_pretty(*status), dump(*status, 2));
  }

  // The one key list itself, as the page reads it.
  EXPECT_EQ(screen_status_json_text(empty),
            R"({"enabled":false,"pausedUntil":null,"platformSupported":true,"stage":"","message":"","scope":"",)"
            R"("dateLabel":"","currentAppId":null,"currentAppName":null,"currentCategory":null,)"
            R"("currentActivityCategory":null,"isAfk":false,"idleSec":0,"todayActiveSec":0,"todayFocusSec":0,)"
            R"("todayNeutralSec":0,"todayDistractSec":0,"todayAfkSec":0,"unrecordedSec":0,"comparison":null,)"
            R"("apps":[],"categories":[],"timeline":[]})");
  const std::string text = screen_status_json_text(full);
  EXPECT_NE(text.find(R"("comparison":{"activeSec":7200,"focusSec":3600,"afkSec":60,"activeChangePct":-12.5},)"
                      R"("apps":[{"appId":"com.tencent.微信","appName":"微信 📝","category":"focus","totalSec":1800,)"
                      R"("sharePct":50.0,"sessionCount":3,"lastSeenAt":1749917000,"activityCategory":"communication"},)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("categories":[{"category":"focus","totalSec":1800,"sharePct":66.7},)"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"appName\":\"Név \xEF\xBF\xBD\\u0001\""), std::string::npos) << text;  // repaired, escaped
}

}  // namespace
}  // namespace tesmo::screen_activity

namespace tesmo::screen_activity {
namespace {

TEST_F(Report, LocalTimesOfADayAgreeWithTheZoneEverywhereInIt) {
  const auto& zone = store->zone();
  const std::pair<std::int64_t, std::int64_t> day{kMidnight, kMidnight + 86'400};
  for (std::int64_t at = kMidnight; at < kMidnight + 86'400; at += 59) {
    tesmo_core::ScreenActivityRecord r;
    r.start_at = at;
    r.end_at = std::min(at + 61, kMidnight + 86'400);
    auto seg = record_to_segment(r, zone, day);
    ASSERT_EQ(seg.start_time_local, zone.format_local(tesmo_core::time::Timestamp::create(r.start_at).value())->time);
    ASSERT_EQ(seg.end_time_local, zone.format_local(tesmo_core::time::Timestamp::create(r.end_at).value())->time);
  }
}

}  // namespace
}  // namespace tesmo::screen_activity
