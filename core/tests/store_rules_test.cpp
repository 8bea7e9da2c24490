#include <gtest/gtest.h>

#include <fmt/format.h>

#include <stdexcept>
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

// 2024-03-05 10:00 in Asia/Shanghai (UTC+8).
constexpr std::int64_t kBase = 1709604000;
constexpr std::int64_t kDay = 86400;
constexpr std::string_view kApp = "org.example.Chat";

struct RulesTest : ::testing::Test {
  tesmo_test::TestStore t{"Asia/Shanghai"};
  Store& store = t.store;

  // A rule written directly, as a built-in rule or an older user rule would be stored.
  void add_rule(std::string_view id, int priority, bool builtin, int category, std::optional<int> activity) {
    ASSERT_EQ(t.exec(fmt::format("INSERT INTO classification_rules (id, match_type, pattern, category, priority, "
                                 "is_builtin, updated_at, activity_category) VALUES ('{}', 'app_id', '{}', {}, {}, "
                                 "{}, 0, {})",
                                 id, kApp, category, priority, builtin ? 1 : 0,
                                 activity ? std::to_string(*activity) : "NULL")),
              "");
  }

  void screen(std::int64_t start, std::string_view app, Category category, bool afk = false) {
    auto interval = time::Interval::create(start, start + 60);
    ASSERT_TRUE(interval);
    activity::ActivitySample s{.interval = *interval,
                               .continuity_id = Uuid::generate_v4(),
                               .app_id = std::string(app),
                               .app_name = "App",
                               .category = category,
                               .activity_category = ActivityCategory::Other,
                               .is_afk = afk};
    auto recorded = store.record_activity(s, at(start + 60));
    ASSERT_TRUE(recorded) << recorded.error();
  }

  std::int64_t count(std::string_view where) {
    return t.query_int(fmt::format("SELECT count(*) FROM {}", where));
  }
};

TEST_F(RulesTest, OnlyTheTopRuleDecides) {
  struct Rule {
    const char* id;
    int priority;
    bool builtin;
    int category;
    std::optional<int> activity;
  };
  struct Case {
    const char* name;
    std::vector<Rule> rules;
    std::optional<Category> category;
    std::optional<ActivityCategory> activity;
  };
  const std::vector<Case> cases = {
      {"no rule", {}, std::nullopt, std::nullopt},
      {"user rule before a built-in rule of equal priority",
       {{"a", 100, true, -1, 6}, {"b", 100, false, 1, 1}},
       Category::Focus,
       ActivityCategory::Development},
      {"a built-in rule of higher priority wins",
       {{"a", 100, false, 1, 1}, {"b", 150, true, -1, 6}},
       Category::Distraction,
       ActivityCategory::Entertainment},
      {"equal priority and kind: the smaller id",
       {{"b", 100, false, 1, 1}, {"a", 100, false, 0, 4}},
       Category::Neutral,
       ActivityCategory::Communication},
      {"a top rule without activity category hides lower ones",
       {{"a", 200, true, 0, std::nullopt}, {"b", 100, false, 1, 3}},
       Category::Neutral,
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(t.exec("DELETE FROM classification_rules"), "");
    for (const Rule& r : c.rules) add_rule(r.id, r.priority, r.builtin, r.category, r.activity);
    auto category = store.app_category(kApp);
    ASSERT_TRUE(category) << category.error();
    EXPECT_EQ(*category, c.category);
    auto activity = store.app_activity_category(kApp);
    ASSERT_TRUE(activity) << activity.error();
    EXPECT_EQ(*activity, c.activity);
  }
}

TEST_F(RulesTest, ApplicationIdIsTrimmedAndChecked) {
  ASSERT_TRUE(store.set_app_category_for_future("  org.example.Chat\t", Category::Distraction, at(kBase)));
  EXPECT_EQ(t.query_text("SELECT pattern FROM classification_rules"), kApp);
  auto found = store.app_category(" org.example.Chat ");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, Category::Distraction);
  auto other_case = store.app_category("org.example.chat");
  ASSERT_TRUE(other_case);
  EXPECT_EQ(*other_case, std::nullopt) << "ids compare exactly";

  using namespace std::string_literals;
  for (std::string bad : {"   "s, ""s, "org.ex\0ample"s}) {
    EXPECT_EQ(store.app_category(bad).error(), Error::invalid("app identity"));
    EXPECT_EQ(store.app_activity_category(bad).error(), Error::invalid("app identity"));
    EXPECT_EQ(store.upsert_user_app_rule(bad, Category::Focus, at(kBase)).error(), Error::invalid("app identity"));
  }
  EXPECT_EQ(count("classification_rules"), 1);
}

TEST_F(RulesTest, SavingUpdatesThePersonsOneRule) {
  ASSERT_TRUE(store.upsert_user_app_classification(kApp, Category::Focus, ActivityCategory::Learning, at(kBase),
                                                   false));
  const std::string id = t.query_text("SELECT id FROM classification_rules");
  EXPECT_EQ(t.query_text("SELECT priority || '|' || is_builtin || '|' || updated_at FROM classification_rules"),
            fmt::format("100|0|{}", kBase));

  // Category only: the stored activity category stays.
  ASSERT_TRUE(store.set_app_category_for_future(kApp, Category::Neutral, at(kBase + 10)));
  EXPECT_EQ(count("classification_rules"), 1);
  EXPECT_EQ(t.query_text("SELECT id FROM classification_rules"), id);
  EXPECT_EQ(*store.app_category(kApp), Category::Neutral);
  EXPECT_EQ(*store.app_activity_category(kApp), ActivityCategory::Learning);

  ASSERT_TRUE(store.upsert_user_app_classification(kApp, Category::Neutral, ActivityCategory::Browsing,
                                                   at(kBase + 20), false));
  EXPECT_EQ(*store.app_activity_category(kApp), ActivityCategory::Browsing);
  EXPECT_EQ(t.query_int("SELECT updated_at FROM classification_rules"), kBase + 20);
}

TEST_F(RulesTest, ABuiltInRuleIsNeverRewritten) {
  add_rule("builtin", 100, true, -1, 6);
  ASSERT_TRUE(store.set_app_category_for_future(kApp, Category::Focus, at(kBase)));
  EXPECT_EQ(count("classification_rules"), 2);
  EXPECT_EQ(t.query_int("SELECT category FROM classification_rules WHERE id = 'builtin'"), -1);
  EXPECT_EQ(*store.app_category(kApp), Category::Focus);
}

TEST_F(RulesTest, ReclassifyingRewritesHistoryAndRefreshesExactlyItsDays) {
  screen(kBase - 2 * kDay, kApp, Category::Neutral);
  screen(kBase, kApp, Category::Neutral);
  screen(kBase - kDay, "org.example.Editor", Category::Neutral);
  auto focus_on = [&](std::string_view date) {
    return t.query_int(
        fmt::format("SELECT screen_focus_sec FROM daily_summaries WHERE date_str = '{}'", date));
  };
  auto updated_on = [&](std::string_view date) {
    return t.query_int(fmt::format("SELECT updated_at FROM daily_summaries WHERE date_str = '{}'", date));
  };
  const std::int64_t untouched = updated_on("2024-03-04");

  ASSERT_TRUE(store.set_app_category_for_future(kApp, Category::Focus, at(kBase + 100)));
  EXPECT_EQ(count("screen_activities WHERE category = 1"), 0) << "history stays without reclassifying";

  ASSERT_TRUE(store.upsert_user_app_classification(kApp, Category::Focus, ActivityCategory::Communication,
                                                   at(kBase + 200), true));
  EXPECT_EQ(count(fmt::format("screen_activities WHERE app_id = '{}' AND category = 1 AND activity_category = 4",
                              kApp)),
            2);
  EXPECT_EQ(count("screen_activities WHERE app_id = 'org.example.Editor' AND category = 0"), 1);
  EXPECT_EQ(focus_on("2024-03-03"), 60);
  EXPECT_EQ(focus_on("2024-03-05"), 60);
  EXPECT_EQ(updated_on("2024-03-05"), kBase + 200);
  EXPECT_EQ(updated_on("2024-03-04"), untouched) << "a day without the app is not refreshed";

  // Reclassifying without an activity category keeps the rows' activity category.
  ASSERT_TRUE(store.upsert_user_app_rule(kApp, Category::Distraction, at(kBase + 300)));
  EXPECT_EQ(count(fmt::format("screen_activities WHERE app_id = '{}' AND category = -1 AND activity_category = 4",
                              kApp)),
            2);
  EXPECT_EQ(t.query_int("SELECT screen_distract_sec FROM daily_summaries WHERE date_str = '2024-03-03'"), 60);
}

// Days mixing the application's rows of every category, idle rows and another application's rows, a day of
// idle rows only (no summary) and a day whose summary row is missing: after each reclassification the summaries
// are what computing every day again gives, and every day of the application carries the time of the change.
TEST_F(RulesTest, ReclassifiedDaysKeepTheSummariesAsAComputationWould) {
  screen(kBase, kApp, Category::Focus);
  screen(kBase + 100, kApp, Category::Distraction);
  screen(kBase + 200, kApp, Category::Neutral);
  screen(kBase + 300, kApp, Category::Focus, true);
  screen(kBase + 400, "org.example.Editor", Category::Focus);
  screen(kBase + 500, "org.example.Game", Category::Distraction);
  screen(kBase + kDay, kApp, Category::Distraction, true);
  screen(kBase + 2 * kDay, kApp, Category::Neutral);
  screen(kBase + 2 * kDay + 100, "org.example.Game", Category::Distraction);
  ASSERT_EQ(t.exec("DELETE FROM daily_summaries WHERE date_str = '2024-03-07'"), "");
  auto check = [&] { return summary::validate_cache(connection_of(store), store.zone()); };
  ASSERT_FALSE(check());
  ASSERT_TRUE(store.rebuild_summaries(at(kBase + 3 * kDay)));
  ASSERT_EQ(t.exec("DELETE FROM daily_summaries WHERE date_str = '2024-03-07'"), "");

  std::int64_t now = kBase + 3 * kDay;
  for (Category category : {Category::Distraction, Category::Distraction, Category::Neutral, Category::Focus,
                            Category::Distraction}) {
    now += 10;
    ASSERT_TRUE(store.upsert_user_app_rule(kApp, category, at(now)));
    ASSERT_TRUE(check()) << category.text();
    EXPECT_EQ(t.query_int("SELECT updated_at FROM daily_summaries WHERE date_str = '2024-03-05'"), now);
    EXPECT_EQ(t.query_int("SELECT updated_at FROM daily_summaries WHERE date_str = '2024-03-07'"), now);
    EXPECT_EQ(count("daily_summaries WHERE date_str = '2024-03-06'"), 0);
  }
  EXPECT_EQ(t.query_int("SELECT screen_distract_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 240);
  EXPECT_EQ(t.query_int("SELECT screen_focus_sec FROM daily_summaries WHERE date_str = '2024-03-05'"), 60);
}

TEST_F(RulesTest, FailedReclassificationLeavesRuleAndHistoryAsTheyWere) {
  screen(kBase, kApp, Category::Neutral);
  ASSERT_EQ(t.exec("CREATE TEMP TRIGGER refuse_summary BEFORE UPDATE ON daily_summaries "
                   "BEGIN SELECT RAISE(ABORT, 'refused for the test'); END"),
            "");
  auto saved = store.upsert_user_app_rule(kApp, Category::Focus, at(kBase + 100));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().kind(), Error::Sqlite);
  EXPECT_EQ(count("classification_rules"), 0);
  EXPECT_EQ(count("screen_activities WHERE category = 0"), 1);
}

}  // namespace
}  // namespace tesmo_core::store
