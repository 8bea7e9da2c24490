#include "tesmo_core/summary.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "support/test_store.hpp"

namespace tesmo_core::summary {
namespace {

using tesmo_test::at;
using tesmo_test::ymd;
using tesmo_test::TestStore;

constexpr std::int64_t kDay = 86400;
// 2024-03-05T00:00:00Z
constexpr std::int64_t kMar5 = 1709596800;

struct SummaryFixture : ::testing::Test {
  TestStore t{"UTC"};
  int next_id = 0;

  void add_project() {
    ASSERT_EQ(t.exec("INSERT INTO projects (id, name, created_at) VALUES ('p', 'P', 0)"), "");
  }
  std::string add_focus(std::int64_t start, std::int64_t end) {
    return t.exec(fmt::format(
        "INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
        "VALUES ('f{}', {}, {}, '2024-01-01', 'timer', {})",
        next_id++, start, end, end));
  }
  std::string add_screen(std::int64_t start, std::int64_t end, int category, int afk) {
    return t.exec(fmt::format(
        "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, "
        "category, is_afk) VALUES ('s{}', '2024-01-01', {}, {}, 'c', 'app', 'App', {}, {})",
        next_id++, start, end, category, afk));
  }
  std::string add_completed_task(std::int64_t completed_at) {
    return t.exec(fmt::format(
        "INSERT INTO tasks (id, project_id, title, status, completed_at, created_at, updated_at) "
        "VALUES ('t{}', 'p', 'T', 'completed', {}, 0, {})",
        next_id++, completed_at, completed_at));
  }
  Result<void> refresh(time::LocalDate date) {
    return sqlite::write_transaction(store::connection_of(t.store), [&] {
      return refresh_day(store::connection_of(t.store), t.store.zone(), date, at(kMar5));
    });
  }
  std::int64_t rows() { return t.query_int("SELECT count(*) FROM daily_summaries"); }
};

TEST_F(SummaryFixture, FocusAcrossMidnightCountsOnBothDays) {
  ASSERT_EQ(add_focus(kMar5 + kDay - 1800, kMar5 + kDay + 1800), "");
  auto first = calculate_day(store::connection_of(t.store), t.store.zone(), ymd(2024, 3, 5));
  auto second = calculate_day(store::connection_of(t.store), t.store.zone(), ymd(2024, 3, 6));
  ASSERT_TRUE(first.has_value() && second.has_value());
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_EQ((**first).focus_sec, 1800);
  EXPECT_EQ((**first).heatmap_level, 1);
  EXPECT_EQ((**second).focus_sec, 1800);
  EXPECT_EQ((**second).heatmap_level, 1);
}

TEST_F(SummaryFixture, RefreshWritesUpdatesAndDeletesTheRow) {
  ASSERT_EQ(add_focus(kMar5 + 100, kMar5 + 200), "");
  ASSERT_TRUE(refresh(ymd(2024, 3, 5)).has_value());
  EXPECT_EQ(t.query_int("SELECT focus_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 100);
  ASSERT_EQ(add_focus(kMar5 + 300, kMar5 + 400), "");
  ASSERT_TRUE(refresh(ymd(2024, 3, 5)).has_value());
  EXPECT_EQ(t.query_int("SELECT focus_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 200);
  EXPECT_EQ(rows(), 1);
  t.store.focus_delete_authorization().session_id = "f0";
  ASSERT_EQ(t.exec("DELETE FROM focus_sessions WHERE id = 'f0'"), "");
  t.store.focus_delete_authorization().session_id = "f1";
  ASSERT_EQ(t.exec("DELETE FROM focus_sessions WHERE id = 'f1'"), "");
  t.store.focus_delete_authorization().session_id.reset();
  ASSERT_TRUE(refresh(ymd(2024, 3, 5)).has_value());
  EXPECT_EQ(rows(), 0);
}

TEST(SummaryLevels, ThresholdsOfFocusedTime) {
  const std::pair<std::int64_t, std::int64_t> cases[] = {{0, 0},     {1799, 0},  {1800, 1},  {5399, 1}, {5400, 2},
                                                         {10799, 2}, {10800, 3}, {17999, 3}, {18000, 4}, {90000, 4}};
  for (const auto& [seconds, level] : cases) EXPECT_EQ(heatmap_level_of(seconds), level) << seconds;
}

TEST_F(SummaryFixture, ScreenTimeSplitsByCategoryAndSkipsIdle) {
  ASSERT_EQ(add_screen(kMar5 - 100, kMar5 + 100, 1, 0), "");  // starts the day before
  ASSERT_EQ(add_screen(kMar5 + 100, kMar5 + 400, -1, 0), "");
  ASSERT_EQ(add_screen(kMar5 + 400, kMar5 + 1000, 1, 1), "");  // idle
  ASSERT_EQ(add_screen(kMar5 + 1000, kMar5 + 1050, 0, 0), "");
  ASSERT_EQ(add_screen(kMar5 + kDay - 10, kMar5 + kDay + 10, -1, 0), "");  // runs into the next day
  auto day = calculate_day(store::connection_of(t.store), t.store.zone(), ymd(2024, 3, 5));
  ASSERT_TRUE(day.has_value() && day->has_value());
  EXPECT_EQ((**day).screen_active_sec, 100 + 300 + 50 + 10);
  EXPECT_EQ((**day).screen_focus_sec, 100);
  EXPECT_EQ((**day).screen_distract_sec, 310);
  EXPECT_EQ((**day).focus_sec, 0);
  EXPECT_EQ((**day).heatmap_level, 0);
}

TEST_F(SummaryFixture, IdleOnlyDayHasNoSummary) {
  ASSERT_EQ(add_screen(kMar5 + 100, kMar5 + 400, 1, 1), "");
  auto day = calculate_day(store::connection_of(t.store), t.store.zone(), ymd(2024, 3, 5));
  ASSERT_TRUE(day.has_value());
  EXPECT_FALSE(day->has_value());
  auto days = summary_days(store::connection_of(t.store), t.store.zone());
  ASSERT_TRUE(days.has_value());
  EXPECT_TRUE(days->empty());
}

TEST_F(SummaryFixture, CompletedTasksCountAndCapTheHeatmapAtThree) {
  add_project();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(add_completed_task(kMar5 + 3600 * (i + 1)), "");
  ASSERT_TRUE(t.store.rebuild_summaries(at(kMar5)).has_value());
  auto rows = t.store.summaries(ymd(2024, 3, 5), ymd(2024, 3, 5));
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ((*rows)[0].tasks_completed, 5);
  EXPECT_EQ((*rows)[0].heatmap_level, 0);
  auto cells = t.store.heatmap_84_days(at(kMar5 + 3600 * 10));
  ASSERT_TRUE(cells.has_value());
  auto cell = std::find_if(cells->begin(), cells->end(), [](const HeatmapCell& c) { return c.date == "2024-03-05"; });
  ASSERT_NE(cell, cells->end());
  EXPECT_EQ(*cell, (HeatmapCell{"2024-03-05", 5, 0, 3}));
}

TEST_F(SummaryFixture, HeatmapCoversTwelveWeeksEndingOnTheComingSunday) {
  ASSERT_EQ(add_focus(kMar5 - 7 * kDay, kMar5 - 7 * kDay + 60), "");
  ASSERT_TRUE(t.store.rebuild_summaries(at(kMar5)).has_value());
  // 2024-03-06 is a Wednesday.
  auto cells = t.store.heatmap_84_days(at(kMar5 + kDay + 5));
  ASSERT_TRUE(cells.has_value());
  ASSERT_EQ(cells->size(), 84u);
  EXPECT_EQ(cells->front().date, "2023-12-18");  // a Monday eleven weeks before the current week
  EXPECT_EQ(cells->back().date, "2024-03-10");
  for (std::size_t i = 0; i < 84; ++i) {
    const auto& c = (*cells)[i];
    if (i >= 80) {
      EXPECT_EQ(c.level, -1) << c.date;
    } else if (c.date == "2024-02-27") {
      EXPECT_EQ(c, (HeatmapCell{"2024-02-27", 0, 60, 0}));
    } else {
      EXPECT_EQ(c.level, -2) << c.date;
    }
  }
}

TEST_F(SummaryFixture, WindowsCoverAtMost366Days) {
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0, "2024-03-05"}, {1, "2024-03-05"}, {2, "2024-03-04"}, {366, "2023-03-06"}, {1000, "2023-03-06"}};
  for (const auto& [days, from] : cases) {
    auto window = t.store.summaries_window(at(kMar5 + 10), days);
    ASSERT_TRUE(window.has_value());
    EXPECT_EQ(window->from, from) << days;
    EXPECT_EQ(window->to, "2024-03-05");
  }
  auto today = t.store.today_date_string(at(kMar5 - 1));
  ASSERT_TRUE(today.has_value());
  EXPECT_EQ(*today, "2024-03-04");
}

TEST_F(SummaryFixture, ReversedRangeIsRefused) {
  auto rows = t.store.summaries(ymd(2024, 3, 6), ymd(2024, 3, 5));
  ASSERT_FALSE(rows.has_value());
  EXPECT_EQ(rows.error().message(), "invalid summary date range");
}

TEST_F(SummaryFixture, ValidationFindsEveryDisagreementAndRebuildRepairsIt) {
  add_project();
  ASSERT_EQ(add_focus(kMar5 + 100, kMar5 + 2000), "");
  ASSERT_EQ(add_completed_task(kMar5 + 2 * kDay), "");
  auto check = [&] { return validate_cache(store::connection_of(t.store), t.store.zone()); };
  ASSERT_FALSE(check().has_value());  // both rows missing
  EXPECT_EQ(check().error().message(), "database has inconsistent daily summary cache");
  ASSERT_TRUE(t.store.rebuild_summaries(at(kMar5)).has_value());
  EXPECT_TRUE(check().has_value());
  EXPECT_EQ(rows(), 2);

  const char* breakages[] = {
      "UPDATE daily_summaries SET screen_active_sec = 1 WHERE date_str = '2024-03-05'",
      "INSERT INTO daily_summaries (date_str, focus_sec, tasks_completed, screen_active_sec, screen_focus_sec, "
      "screen_distract_sec, heatmap_level, updated_at) VALUES ('2024-03-06', 0, 0, 0, 0, 0, 0, 1)",
      "DELETE FROM daily_summaries WHERE date_str = '2024-03-07'",
  };
  for (const char* breakage : breakages) {
    ASSERT_EQ(t.exec(breakage), "");
    EXPECT_FALSE(check().has_value()) << breakage;
    ASSERT_TRUE(t.store.rebuild_summaries(at(kMar5 + 1)).has_value());
    EXPECT_TRUE(check().has_value());
  }
  EXPECT_EQ(t.query_int("SELECT updated_at FROM daily_summaries WHERE date_str = '2024-03-05'"), kMar5 + 1);
}

TEST(SummaryZone, FocusAcrossShanghaiMidnight) {
  TestStore t("Asia/Shanghai");
  // 23:30 to 00:30 local on 2024-03-05/06.
  ASSERT_EQ(t.exec("INSERT INTO focus_sessions (id, start_at, end_at, date_str, source, created_at) "
                   "VALUES ('f', 1709652600, 1709656200, '2024-03-05', 'timer', 1709656200)"),
            "");
  auto days = summary_days(store::connection_of(t.store), t.store.zone());
  ASSERT_TRUE(days.has_value());
  EXPECT_EQ(*days, (std::set<time::LocalDate>{ymd(2024, 3, 5), ymd(2024, 3, 6)}));
  sqlite::Connection& c = store::connection_of(t.store);
  auto refreshed = sqlite::write_transaction(c, [&] {
    return refresh_interval_days(c, t.store.zone(), *time::Interval::create(1709652600, 1709656200), at(1709656200));
  });
  ASSERT_TRUE(refreshed.has_value());
  auto rows = t.store.summaries(ymd(2024, 3, 1), ymd(2024, 3, 31));
  ASSERT_TRUE(rows.has_value());
  ASSERT_EQ(rows->size(), 2u);
  EXPECT_EQ((*rows)[0].focus_sec, 1800);
  EXPECT_EQ((*rows)[1].focus_sec, 1800);
  EXPECT_EQ((*rows)[1].date, ymd(2024, 3, 6));
}

}  // namespace
}  // namespace tesmo_core::summary
