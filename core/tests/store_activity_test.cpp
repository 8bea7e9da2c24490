#include <gtest/gtest.h>

#include <fmt/format.h>
#include <sqlite3.h>

#include <stdexcept>
#include <tuple>
#include <vector>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"
#include "tesmo_core/activity.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/summary.hpp"

namespace tesmo_core::store {
namespace {

using tesmo_test::at;
using tesmo_test::iv;
using tesmo_test::ymd;
using time::Interval;
using time::LocalDate;

// 2024-03-05 00:00 in Asia/Shanghai (UTC+8).
constexpr std::int64_t kMar5 = 1709568000;
constexpr std::int64_t kDay = 86400;
// 10:00 local on 2024-03-05: sample offsets below count from here.
constexpr std::int64_t kBase = kMar5 + 10 * 3600;

// What differs between samples of the tables below; everything else is one observation of one app.
struct Shape {
  std::int64_t start, end;  // offsets from kBase
  bool afk = false;
  int observation = 0;      // index into the fixture's continuity ids
  const char* name = "Editor";
};

struct ActivityTest : ::testing::Test {
  tesmo_test::TestStore t{"Asia/Shanghai"};
  Store& store = t.store;
  const Uuid observations[2] = {Uuid::generate_v4(), Uuid::generate_v4()};

  activity::ActivitySample sample(std::int64_t start, std::int64_t end, bool afk = false, int observation = 0,
                                  std::string name = "Editor", std::string app = "org.example.Editor") {
    return {.interval = iv(start, end),
            .continuity_id = observations[observation],
            .app_id = std::move(app),
            .app_name = std::move(name),
            .category = Category::Focus,
            .activity_category = ActivityCategory::Development,
            .is_afk = afk};
  }
  Result<void> record(const activity::ActivitySample& s) { return store.record_activity(s, s.interval.end()); }
  Result<void> record(const Shape& s) {
    return record(sample(kBase + s.start, kBase + s.end, s.afk, s.observation, s.name));
  }

  // (start offset, end offset, afk) of every row, oldest first.
  std::vector<std::tuple<std::int64_t, std::int64_t, bool>> rows() {
    auto listed = store.list_screen_activities_range(ymd(2024, 3, 1), ymd(2024, 3, 9));
    if (!listed) throw std::runtime_error(listed.error().message());
    std::vector<std::tuple<std::int64_t, std::int64_t, bool>> out;
    for (const ScreenActivityRecord& r : *listed) out.emplace_back(r.start_at - kBase, r.end_at - kBase, r.is_afk);
    return out;
  }
  std::int64_t screen_active(std::string_view date) {
    return t.query_int(fmt::format(
        "SELECT COALESCE((SELECT screen_active_sec FROM daily_summaries WHERE date_str = '{}'), -1)", date));
  }
};

using Rows = std::vector<std::tuple<std::int64_t, std::int64_t, bool>>;

TEST_F(ActivityTest, MergeRuleTable) {
  struct Case {
    const char* name;
    std::vector<Shape> samples;
    Rows expected;
  };
  const std::vector<Case> cases = {
      {"consecutive samples grow one row", {{0, 2}, {2, 4}, {4, 6}}, {{0, 6, false}}},
      {"an idle sample in between splits", {{0, 2}, {2, 4, true}, {4, 6}}, {{0, 2, false}, {2, 4, true}, {4, 6, false}}},
      {"a sample closing the exact gap fuses", {{0, 10}, {12, 20}, {10, 12}}, {{0, 20, false}}},
      {"a sample before a matching row moves its start", {{12, 20}, {10, 12}}, {{10, 20, false}}},
      {"a second of gap keeps rows apart", {{0, 2}, {3, 5}}, {{0, 2, false}, {3, 5, false}}},
      {"another observation keeps rows apart", {{0, 2}, {2, 4, false, 1}}, {{0, 2, false}, {2, 4, false}}},
      {"another app name keeps rows apart", {{0, 2}, {2, 4, false, 0, "Editor Beta"}}, {{0, 2, false}, {2, 4, false}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(t.exec("DELETE FROM screen_activities; DELETE FROM daily_summaries"), "");
    for (const Shape& s : c.samples) ASSERT_TRUE(record(s)) << s.start;
    EXPECT_EQ(rows(), c.expected);
  }
}

TEST_F(ActivityTest, FusingKeepsTheEarlierRowAndRefreshesTheDay) {
  ASSERT_TRUE(record(Shape{0, 10}));
  const std::string first_id = t.query_text("SELECT id FROM screen_activities");
  ASSERT_TRUE(record(Shape{12, 20}));
  ASSERT_TRUE(record(Shape{10, 12}));
  EXPECT_EQ(t.query_text("SELECT id FROM screen_activities"), first_id);
  EXPECT_EQ(screen_active("2024-03-05"), 20);
  EXPECT_EQ(t.query_int("SELECT screen_focus_sec FROM daily_summaries"), 20);
}

// A day that has its summary takes each new slice as a sum: after every kind of write (growing, fusing, idle,
// another category, a new day that starts idle, a sample over midnight) the summaries are what computing every
// day again gives, and each written day carries the time of its last write.
TEST_F(ActivityTest, RecordedSlicesKeepTheSummariesAsAComputationWould) {
  auto of = [&](std::int64_t start, std::int64_t end, Category category, bool afk = false,
                std::string app = "org.example.Editor", int observation = 0) {
    auto s = sample(kBase + start, kBase + end, afk, observation, "Editor", std::move(app));
    s.category = category;
    return s;
  };
  const std::int64_t midnight = kMar5 + kDay - kBase;
  const std::vector<activity::ActivitySample> samples = {
      of(0, 2, Category::Focus),
      of(2, 4, Category::Focus),
      of(6, 8, Category::Focus),
      of(4, 6, Category::Focus),  // fuses the two rows
      of(8, 10, Category::Focus, true),
      of(10, 12, Category::Distraction, false, "com.game", 1),
      of(12, 14, Category::Neutral, false, "org.notes", 1),
      of(midnight - 1, midnight + 3, Category::Distraction, false, "com.game", 1),
      of(midnight + 2 * kDay, midnight + 2 * kDay + 5, Category::Focus, true),  // idle on a day of its own
      of(midnight + 2 * kDay + 5, midnight + 2 * kDay + 9, Category::Focus),
  };
  for (const auto& s : samples) {
    ASSERT_TRUE(store.record_activity(s, at(s.interval.end().seconds() + 7)));
    ASSERT_TRUE(summary::validate_cache(connection_of(store), store.zone())) << s.interval.start().seconds() - kBase;
  }
  EXPECT_EQ(t.query_int("SELECT screen_active_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 13);
  EXPECT_EQ(t.query_int("SELECT screen_distract_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 3);
  EXPECT_EQ(t.query_int("SELECT screen_focus_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 8);
  EXPECT_EQ(t.query_int("SELECT updated_at FROM daily_summaries WHERE date_str = '2024-03-05'"),
            kBase + midnight + 3 + 7);
  EXPECT_EQ(t.query_int("SELECT screen_active_sec FROM daily_summaries WHERE date_str = '2024-03-08'"), 4);

  // An idle slice on a day without a summary leaves the day without one.
  ASSERT_TRUE(store.record_activity(of(midnight + 5 * kDay, midnight + 5 * kDay + 3, Category::Focus, true),
                                    at(kBase + midnight + 5 * kDay + 3)));
  EXPECT_EQ(t.query_int("SELECT count(*) FROM daily_summaries WHERE date_str = '2024-03-11'"), 0);
}

// The visited rows are the listed rows, and the totals are the sums a report takes of them. A row whose id does
// not read fails the list and the visit; the totals, which read no id, still sum it.
TEST_F(ActivityTest, VisitedRowsAndTotalsAgreeWithTheList) {
  const std::int64_t midnight = kMar5 + kDay;
  ASSERT_TRUE(record(sample(midnight - 10, midnight + 4)));
  ASSERT_TRUE(record(sample(midnight + 4, midnight + 9, true)));
  auto neutral = sample(midnight + 20, midnight + 50, false, 1, "Notes", "org.notes");
  neutral.category = Category::Neutral;
  ASSERT_TRUE(record(neutral));
  ASSERT_TRUE(record(sample(midnight + kDay, midnight + kDay + 7)));
  for (auto [from, to] : {std::pair{ymd(2024, 3, 5), ymd(2024, 3, 5)}, std::pair{ymd(2024, 3, 6), ymd(2024, 3, 6)},
                          std::pair{ymd(2024, 3, 5), ymd(2024, 3, 7)}, std::pair{ymd(2024, 3, 8), ymd(2024, 3, 9)}}) {
    auto listed = store.list_screen_activities_range(from, to);
    ASSERT_TRUE(listed);
    std::vector<ScreenActivityRecord> visited;
    std::size_t expected = 0;
    ASSERT_TRUE(store.visit_screen_activities_range(
        from, to, [&](const ScreenActivityRecord& r) { visited.push_back(r); },
        [&](std::size_t rows) {
          EXPECT_TRUE(visited.empty()) << "told before the first row";
          expected = rows;
        }));
    EXPECT_EQ(visited, *listed);
    EXPECT_GE(expected, listed->size());
    EXPECT_LE(expected, listed->size() + 1);
    activity::ScreenActivityTotals sums;
    for (const auto& r : *listed) {
      (r.is_afk ? sums.afk_sec : sums.active_sec) += r.duration_sec;
      if (!r.is_afk && r.category == Category::Focus) sums.focus_sec += r.duration_sec;
    }
    auto totals = store.screen_activity_totals(from, to);
    ASSERT_TRUE(totals);
    EXPECT_EQ(*totals, sums) << time::format_date(from);
  }
  EXPECT_EQ(store.screen_activity_totals(ymd(2024, 3, 6), ymd(2024, 3, 5)).error(),
            Error::invalid("screen activity date range"));

  ASSERT_EQ(t.exec(fmt::format("INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, "
                               "app_id, app_name, category, is_afk) VALUES ('row-1', '2024-03-06', {}, {}, 'c', "
                               "'app', 'App', 1, 0)",
                               midnight + 100, midnight + 105)),
            "");
  auto with_bad_id = store.screen_activity_totals(ymd(2024, 3, 6), ymd(2024, 3, 6));
  ASSERT_TRUE(with_bad_id);
  EXPECT_EQ(with_bad_id->active_sec, 4 + 30 + 5);
  EXPECT_FALSE(store.visit_screen_activities_range(ymd(2024, 3, 6), ymd(2024, 3, 6), [](const auto&) {}));
}

TEST_F(ActivityTest, SampleStartingBeforeTheLatestRowEndsIsRefused) {
  ASSERT_TRUE(record(Shape{0, 10}));
  auto overlapping = record(Shape{9, 12});
  ASSERT_FALSE(overlapping);
  EXPECT_EQ(overlapping.error(), Error::overlap("screen activity"));
  EXPECT_EQ(rows(), (Rows{{0, 10, false}}));
  EXPECT_TRUE(record(Shape{10, 12}));
  EXPECT_EQ(rows(), (Rows{{0, 12, false}}));
}

TEST_F(ActivityTest, SampleMayNotEndAfterNow) {
  auto early = store.record_activity(sample(kBase, kBase + 2), at(kBase + 1));
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error(), Error::invalid("activity recording chronology"));
  EXPECT_TRUE(store.record_activity(sample(kBase, kBase + 2), at(kBase + 2)));
}

TEST_F(ActivityTest, ApplicationTextsAreTrimmedAndChecked) {
  struct Case {
    std::string app, name;
    std::optional<Error> error;
  };
  using namespace std::string_literals;
  const Case cases[] = {
      {"  org.example.Editor \t", "\u3000Editor ", std::nullopt},
      {"   ", "Editor", Error::invalid("app identity")},
      {"org.exa\0mple"s, "Editor", Error::invalid("app identity")},
      {"org.example.Editor", "  ", Error::invalid("app name")},
      {"org.example.Editor", "Edi\0tor"s, Error::invalid("app name")},
      {"", "", Error::invalid("app identity")},  // the id is checked first
  };
  std::int64_t offset = 0;
  for (const Case& c : cases) {
    auto recorded = record(sample(kBase + offset, kBase + offset + 2, false, 0, c.name, c.app));
    offset += 10;
    if (c.error) {
      ASSERT_FALSE(recorded) << c.app;
      EXPECT_EQ(recorded.error(), *c.error);
    } else {
      ASSERT_TRUE(recorded) << recorded.error();
    }
  }
  EXPECT_EQ(t.query_text("SELECT app_id || '|' || app_name FROM screen_activities"), "org.example.Editor|Editor");
}

TEST_F(ActivityTest, SampleCrossingLocalMidnightIsSplitPerReportDay) {
  const std::int64_t midnight = kMar5 + kDay;
  ASSERT_TRUE(record(sample(midnight - 10, midnight - 2)));
  ASSERT_TRUE(record(sample(midnight - 2, midnight + 2)));
  auto listed = store.list_screen_activities_range(ymd(2024, 3, 5), ymd(2024, 3, 6));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ(listed->at(0).date_str, "2024-03-05");
  EXPECT_EQ(listed->at(0).start_at, midnight - 10);
  EXPECT_EQ(listed->at(0).end_at, midnight);
  EXPECT_EQ(listed->at(1).date_str, "2024-03-06");
  EXPECT_EQ(listed->at(1).start_at, midnight);
  EXPECT_EQ(listed->at(1).end_at, midnight + 2);
  EXPECT_EQ(screen_active("2024-03-05"), 10);
  EXPECT_EQ(screen_active("2024-03-06"), 2);

  // The next sample continues the new day's row, not the old one.
  ASSERT_TRUE(record(sample(midnight + 2, midnight + 4)));
  EXPECT_EQ(t.query_int(fmt::format("SELECT end_at FROM screen_activities WHERE date_str = '2024-03-06'")),
            midnight + 4);
}

TEST_F(ActivityTest, FailureOnTheSecondDayRollsBackTheFirst) {
  const std::int64_t midnight = kMar5 + kDay;
  ASSERT_TRUE(record(sample(midnight - 10, midnight - 2)));
  ASSERT_EQ(t.exec("CREATE TEMP TRIGGER refuse_next_day BEFORE INSERT ON screen_activities "
                   "WHEN NEW.date_str = '2024-03-06' BEGIN SELECT RAISE(ABORT, 'refused for the test'); END"),
            "");
  auto recorded = record(sample(midnight - 2, midnight + 2));
  ASSERT_FALSE(recorded);
  EXPECT_EQ(recorded.error().kind(), Error::Sqlite);
  EXPECT_EQ(t.query_int("SELECT end_at FROM screen_activities"), midnight - 2);
  EXPECT_EQ(screen_active("2024-03-05"), 8);
}

TEST_F(ActivityTest, RangeWindowAndDayReads) {
  auto reversed = store.list_screen_activities_range(ymd(2024, 3, 5), ymd(2024, 3, 4));
  ASSERT_FALSE(reversed);
  EXPECT_EQ(reversed.error(), Error::invalid("screen activity date range"));

  const std::int64_t now = kBase + 100;
  ASSERT_TRUE(store.record_activity(sample(kMar5 - 89 * kDay + 60, kMar5 - 89 * kDay + 70), at(now)));
  ASSERT_TRUE(store.record_activity(sample(kMar5 - 90 * kDay + 60, kMar5 - 90 * kDay + 70), at(now)));
  ASSERT_TRUE(store.record_activity(sample(kBase, kBase + 10), at(now)));

  struct Case {
    std::uint32_t days;
    const char* first_day;
    std::size_t rows;
  };
  for (const Case& c : {Case{0, "2024-03-05", 1}, Case{1, "2024-03-05", 1}, Case{1000, "2023-12-07", 2}}) {
    auto window = store.list_screen_activities_window(at(now), c.days);
    ASSERT_TRUE(window) << window.error();
    EXPECT_EQ(window->first_day, c.first_day) << c.days;
    EXPECT_EQ(window->last_day, "2024-03-05");
    EXPECT_EQ(window->rows.size(), c.rows) << c.days;
  }
  auto today = store.list_screen_activities_for_day(at(kMar5 + kDay - 1));
  ASSERT_TRUE(today);
  ASSERT_EQ(today->size(), 1u);
  const ScreenActivityRecord& r = today->front();
  EXPECT_EQ(r.date_str, "2024-03-05");
  EXPECT_EQ(r.duration_sec, 10);
  EXPECT_EQ(r.continuity_id, observations[0].text());
  EXPECT_EQ(r.category, Category::Focus);
  EXPECT_EQ(r.activity_category, ActivityCategory::Development);
}

TEST_F(ActivityTest, StoredRowsThatDoNotParseFailTheList) {
  ASSERT_EQ(t.exec(fmt::format("INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, "
                               "app_id, app_name, category, is_afk) VALUES ('row-1', '2024-03-05', {}, {}, 'c', "
                               "'app', 'App', 1, 0)",
                               kBase, kBase + 5)),
            "");
  auto listed = store.list_screen_activities_for_day(at(kBase));
  ASSERT_FALSE(listed);
  EXPECT_EQ(listed.error(), Error::invalid("screen activity id"));
}

TEST_F(ActivityTest, DeleteRemovesTheRowAndRefreshesItsDay) {
  auto unknown = store.delete_screen_activity(Uuid::generate_v4(), at(kBase));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), Error::not_found("screen activity"));

  ASSERT_TRUE(record(Shape{0, 10}));
  ASSERT_EQ(screen_active("2024-03-05"), 10);
  auto id = Uuid::parse(t.query_text("SELECT id FROM screen_activities"), "id");
  ASSERT_TRUE(id);
  ASSERT_TRUE(store.delete_screen_activity(*id, at(kBase + 20)));
  EXPECT_EQ(rows(), Rows{});
  EXPECT_EQ(screen_active("2024-03-05"), -1);
}

TEST_F(ActivityTest, PurgeRemovesRowsEndingByTheCutoffAndRefreshesTheirDays) {
  const std::int64_t now = kBase + kDay;
  ASSERT_TRUE(store.record_activity(sample(kBase - kDay, kBase - kDay + 10), at(now)));  // 03-04
  ASSERT_TRUE(store.record_activity(sample(kBase, kBase + 10), at(now)));                // 03-05, ends at cutoff
  ASSERT_TRUE(store.record_activity(sample(kBase + 20, kBase + 30), at(now)));           // 03-05, stays
  ASSERT_TRUE(store.record_activity(sample(kBase + kDay - 100, kBase + kDay - 90), at(now)));  // 03-06, stays

  auto none = store.purge_screen_activities_before(at(kBase - kDay), at(now));
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);

  auto purged = store.purge_screen_activities_before(at(kBase + 10), at(now));
  ASSERT_TRUE(purged) << purged.error();
  EXPECT_EQ(*purged, 2u);
  EXPECT_EQ(rows(), (Rows{{20, 30, false}, {kDay - 100, kDay - 90, false}}));
  EXPECT_EQ(screen_active("2024-03-04"), -1);
  EXPECT_EQ(screen_active("2024-03-05"), 10);
  EXPECT_EQ(screen_active("2024-03-06"), 10);
}

// The purge finds the days of the rows it removes from the rows' times: days far apart, a row that ends at local
// midnight (its day is the one before) and the day of the cutoff, whose later rows stay. Afterwards every summary
// is what a rebuild from the rows left computes.
TEST_F(ActivityTest, PurgeRefreshesEveryDayItTouchesAcrossGapsAndMidnight) {
  const std::int64_t now = kMar5 + kDay;
  ASSERT_TRUE(store.record_activity(sample(kMar5 - 4 * kDay + 3600, kMar5 - 4 * kDay + 3700), at(now)));  // 03-01
  ASSERT_TRUE(store.record_activity(sample(kMar5 - kDay - 50, kMar5 - kDay + 50), at(now)));  // 03-03 | 03-04
  ASSERT_TRUE(store.record_activity(sample(kMar5 + 3600, kMar5 + 3640), at(now)));            // 03-05, goes
  ASSERT_TRUE(store.record_activity(sample(kMar5 + 7200, kMar5 + 7230), at(now)));            // 03-05, stays
  ASSERT_EQ(t.query_int("SELECT count(*) FROM screen_activities WHERE end_at = " + std::to_string(kMar5 - kDay)), 1);
  for (const char* day : {"2024-03-01", "2024-03-03", "2024-03-04"}) ASSERT_GT(screen_active(day), 0) << day;

  auto purged = store.purge_screen_activities_before(at(kMar5 + 7200), at(now));
  ASSERT_TRUE(purged) << purged.error();
  EXPECT_EQ(*purged, 4u);
  for (const char* day : {"2024-03-01", "2024-03-03", "2024-03-04"}) EXPECT_EQ(screen_active(day), -1) << day;
  EXPECT_EQ(screen_active("2024-03-05"), 30);
  const char* kSummaries =
      "SELECT group_concat(date_str || '=' || screen_active_sec || '/' || screen_focus_sec || '/' || "
      "screen_distract_sec || '/' || heatmap_level, ' ') FROM (SELECT * FROM daily_summaries ORDER BY date_str)";
  const std::string after_purge = t.query_text(kSummaries);
  ASSERT_TRUE(store.rebuild_summaries(at(now)));
  EXPECT_EQ(t.query_text(kSummaries), after_purge);
}

// Ten rows of 100 s, six hours apart from 03-04 00:10 local: four on 03-04, four on 03-05, two on 03-06.
struct PurgeShapeTest : ActivityTest {
  static constexpr std::int64_t kFirst = kMar5 - kDay + 600;
  static constexpr std::int64_t kStep = 6 * 3600;
  void SetUp() override {
    for (int i = 0; i < 10; ++i) {
      const std::int64_t start = kFirst + i * kStep;
      ASSERT_TRUE(store.record_activity(sample(start, start + 100, false, i % 2), at(start + 100)));
    }
  }
  // The cutoff that purges the first `n` rows.
  static std::int64_t cutoff_after(int n) { return kFirst + (n - 1) * kStep + 100; }
  std::string schema() {
    return t.query_text(
        "SELECT group_concat(type || ' ' || name || ': ' || coalesce(sql, '-'), char(10)) FROM "
        "(SELECT type, name, sql FROM main.sqlite_schema WHERE tbl_name = 'screen_activities' ORDER BY name)");
  }
  // Every stored column of each row, in rowid order.
  static constexpr std::string_view kRowText =
      "id || '|' || date_str || '|' || start_at || '|' || end_at || '|' || duration_sec || '|' || continuity_id || "
      "'|' || app_id || '|' || app_name || '|' || category || '|' || is_afk || '|' || activity_category";
  std::string ids(std::int64_t after = -1) {
    return t.query_text(fmt::format("SELECT coalesce(group_concat(r, ','), '') FROM (SELECT {} AS r FROM "
                                    "screen_activities WHERE end_at > {} ORDER BY rowid)",
                                    kRowText, after));
  }
  std::string summaries() {
    return t.query_text("SELECT group_concat(date_str || '=' || screen_active_sec, ' ') FROM "
                        "(SELECT date_str, screen_active_sec FROM daily_summaries ORDER BY date_str)");
  }
};

// How many rows stay decides how the purge removes them (row by row, or the table emptied and the rest put
// back); either way leaves the same rows, ids, summaries and schema.
TEST_F(PurgeShapeTest, EveryShareOfRowsLeavesTheSameResult) {
  struct Case {
    int purged;
    const char* summaries;
  };
  const std::vector<Case> cases = {
      {1, "2024-03-04=300 2024-03-05=400 2024-03-06=200"},  // one row goes
      {5, "2024-03-05=300 2024-03-06=200"},                  // half
      {8, "2024-03-06=200"},                                  // most
      {10, ""},                                               // all
  };
  const std::string schema_before = schema();
  ASSERT_NE(schema_before.find("activity_by_activity_category"), std::string::npos);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.purged);
    const std::int64_t cutoff = cutoff_after(c.purged);
    // The rows that stay keep their ids, their other columns and their order.
    const std::string staying = ids(cutoff);
    auto purged = store.purge_screen_activities_before(at(cutoff), at(kMar5 + 3 * kDay));
    ASSERT_TRUE(purged) << purged.error();
    EXPECT_EQ(*purged, static_cast<std::uint64_t>(c.purged));
    EXPECT_EQ(ids(), staying);
    EXPECT_EQ(summaries(), c.summaries);
    EXPECT_EQ(schema(), schema_before);
    EXPECT_EQ(t.query_text("PRAGMA integrity_check"), "ok");
    EXPECT_EQ(t.query_int("SELECT count(*) FROM temp.sqlite_schema"), 0);
    // The purged rows come back for the next case.
    for (int i = 0; i < c.purged; ++i) {
      const std::int64_t start = kFirst + i * kStep;
      ASSERT_TRUE(store.record_activity(sample(start, start + 100, false, i % 2), at(start + 100)));
    }
  }
}

TEST_F(PurgeShapeTest, AFailedPurgeLeavesRowsIndexesAndSummariesAsTheyWere) {
  constexpr const char* kRowDelete =
      "CREATE TEMP TRIGGER purge_fails BEFORE DELETE ON main.screen_activities BEGIN SELECT RAISE(ABORT, 'no'); END";
  constexpr const char* kRowInsert =
      "CREATE TEMP TRIGGER purge_fails BEFORE INSERT ON main.screen_activities BEGIN SELECT RAISE(ABORT, 'no'); END";
  constexpr const char* kSummaryDelete =
      "CREATE TEMP TRIGGER purge_fails BEFORE DELETE ON main.daily_summaries BEGIN SELECT RAISE(ABORT, 'no'); END";
  struct Case {
    const char* failure;
    int purged;
  };
  const std::vector<Case> cases = {
      // In the middle: while rows are deleted, or after the table was emptied.
      {kRowDelete, 1}, {kRowDelete, 5}, {kRowDelete, 8}, {kRowInsert, 8},
      // At the end, while the days left without rows are refreshed.
      {kSummaryDelete, 5}, {kSummaryDelete, 8}, {kSummaryDelete, 10},
  };
  const std::string schema_before = schema(), ids_before = ids(), summaries_before = summaries();
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} / {}", c.failure, c.purged));
    ASSERT_EQ(t.exec(c.failure), "");
    auto result = store.purge_screen_activities_before(at(cutoff_after(c.purged)), at(kMar5 + 3 * kDay));
    ASSERT_EQ(t.exec("DROP TRIGGER temp.purge_fails"), "");
    EXPECT_FALSE(result);
    EXPECT_EQ(ids(), ids_before);
    EXPECT_EQ(summaries(), summaries_before);
    EXPECT_EQ(schema(), schema_before);
    EXPECT_EQ(t.query_int("SELECT count(*) FROM temp.sqlite_schema"), 0);
  }
  // Nothing is left behind that stands in the way of the next purge.
  auto purged = store.purge_screen_activities_before(at(cutoff_after(10)), at(kMar5 + 3 * kDay));
  ASSERT_TRUE(purged) << purged.error();
  EXPECT_EQ(*purged, 10u);
  EXPECT_EQ(schema(), schema_before);
}

// The purge's last step before its commit (the command waits there for its safety copy to reach the disk):
// until it succeeds, another connection still reads every row, and its failure rolls the purge back.
TEST_F(PurgeShapeTest, NothingIsCommittedBeforeTheLastStepSucceeds) {
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open_v2(t.path.c_str(), &other, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  const auto committed_rows = [&] {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(other, "SELECT count(*) FROM screen_activities", -1, &stmt, nullptr) != SQLITE_OK) return -1;
    const int count = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
    sqlite3_finalize(stmt);
    return count;
  };
  for (int purged : {5, 8}) {  // row by row, and the table emptied with the rest put back
    SCOPED_TRACE(purged);
    const std::string ids_before = ids(), summaries_before = summaries();
    auto failed = store.purge_screen_activities_before(at(cutoff_after(purged)), at(kMar5 + 3 * kDay), [] {
      return Result<void>(std::unexpect, Error::invalid("backup sync"));
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), Error::invalid("backup sync").message());
    EXPECT_EQ(ids(), ids_before);
    EXPECT_EQ(summaries(), summaries_before);

    int calls = 0;
    int seen_meanwhile = -1;
    auto done = store.purge_screen_activities_before(at(cutoff_after(purged)), at(kMar5 + 3 * kDay), [&] {
      ++calls;
      seen_meanwhile = committed_rows();
      return Result<void>();
    });
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, static_cast<std::uint64_t>(purged));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(seen_meanwhile, 10);
    EXPECT_EQ(committed_rows(), 10 - purged);
    for (int i = 0; i < purged; ++i) {
      const std::int64_t start = kFirst + i * kStep;
      ASSERT_TRUE(store.record_activity(sample(start, start + 100, false, i % 2), at(start + 100)));
    }
  }
  sqlite3_close(other);
}

TEST_F(ActivityTest, PurgeSetsThePageCacheBackAfterwards) {
  const std::int64_t before = t.query_int("PRAGMA cache_size");
  ASSERT_TRUE(record(Shape{0, 10}));
  ASSERT_TRUE(store.purge_screen_activities_before(at(kBase + 10), at(kBase + 20)));
  EXPECT_EQ(t.query_int("PRAGMA cache_size"), before);
}

}  // namespace
}  // namespace tesmo_core::store
