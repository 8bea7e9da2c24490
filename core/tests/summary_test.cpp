#include "tesmo_core/summary.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "sqlite.hpp"
#include "support/test_store.hpp"

namespace tesmo_core::summary {
namespace {

using tesmo_test::at;
using tesmo_test::TestStore;
using std::chrono::day;
using std::chrono::month;
using std::chrono::year;

time::LocalDate ymd(int y, unsigned m, unsigned d) { return time::LocalDate{year(y), month(m), day(d)}; }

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
    return sqlite::write_transaction(t.store.connection(), [&] {
      return refresh_day(t.store.connection(), t.store.zone(), date, at(kMar5));
    });
  }
  std::int64_t rows() { return t.query_int("SELECT count(*) FROM daily_summaries"); }
};

TEST_F(SummaryFixture, FocusAcrossMidnightCountsOnBothDays) {
  ASSERT_EQ(add_focus(kMar5 + kDay - 1800, kMar5 + kDay + 1800), "");
  auto first = calculate_day(t.store.connection(), t.store.zone(), ymd(2024, 3, 5));
  auto second = calculate_day(t.store.connection(), t.store.zone(), ymd(2024, 3, 6));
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

}  // namespace
}  // namespace tesmo_core::summary
