#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fake/fake_clocks.hpp"
#include "fake/fake_frontmost_app.hpp"
#include "fake/fake_rest_presentation.hpp"
#include "fake/fake_screen_ports.hpp"
#include "screen/model/screen_tracker.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_test/temp_dir.hpp"
#include "support/failing_metadata.hpp"

namespace tesmo::screen_activity {
namespace {

using tesmo_core::ActivityCategory;
using tesmo_core::Category;

constexpr std::int64_t kT = 1'750'000'000;  // 2025-06-15 23:06:40 in the report zone

class Tracker : public ::testing::Test {
 protected:
  Tracker() {
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto opened = tesmo_core::store::Store::open(dir.path() / "tesmo.sqlite3", *zone);
    if (!opened) throw std::runtime_error(opened.error().message());
    store.emplace(std::move(*opened));
    frontmost.set(FrontmostApp{"org.example.Editor", "Editor"});
    idle.set(1.0);
    tracker.set_enabled(true);
  }

  bool sample(std::int64_t at) { return tracker.poll_and_record(*store, at, probes); }
  std::vector<tesmo_core::ScreenActivityRecord> rows() {
    auto all = store->list_screen_activities_for_day(tesmo_core::time::Timestamp::create(kT).value());
    return all ? *all : std::vector<tesmo_core::ScreenActivityRecord>{};
  }

  tesmo_test::TempDir dir;
  std::optional<tesmo_core::store::Store> store;
  fake::FakeClocks clocks;
  fake::FakeFrontmostApp frontmost;
  fake::FakeIdleTime idle;
  fake::FakeGraphicsSession session;
  ScreenProbes probes{session, frontmost, idle, clocks};
  ScreenTracker tracker;
};

TEST_F(Tracker, SamplesTwoSecondsApartJoinIntoOneRowOfOneRun) {
  EXPECT_FALSE(sample(kT - 10)) << "the first sample only opens the run";
  EXPECT_TRUE(sample(kT - 8));
  EXPECT_TRUE(sample(kT - 6));
  auto stored = rows();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].start_at, kT - 10);
  EXPECT_EQ(stored[0].end_at, kT - 6);
  EXPECT_EQ(stored[0].continuity_id, tracker.continuity_id.text());
  EXPECT_EQ(stored[0].activity_category, ActivityCategory::Other);
  EXPECT_TRUE(tracker.session_active);
  ASSERT_TRUE(tracker.live_sample.has_value());
  EXPECT_EQ(tracker.live_sample->idle_sec, 1u);
}

TEST_F(Tracker, GapsOfZeroFourOrBackwardsStoreNothingAndStartANewRun) {
  for (std::int64_t gap : {0, 4, -2}) {
    tracker.break_continuity();
    ASSERT_FALSE(sample(kT - 100));
    const auto run = tracker.continuity_id;
    EXPECT_FALSE(sample(kT - 100 + gap)) << gap;
    EXPECT_NE(tracker.continuity_id, run) << gap;
    EXPECT_EQ(tracker.last_sample_at, kT - 100 + gap);
  }
  EXPECT_TRUE(rows().empty());
  EXPECT_TRUE(sample(kT - 100 + -2 + 3)) << "a run reopened by the last sample extends 3 s later";
}

TEST_F(Tracker, AnAppChangeStoresNothingForTheGapAndTheNewAppsFirstSliceComesNext) {
  sample(kT - 10);
  sample(kT - 8);
  frontmost.set(FrontmostApp{"com.tinyspeck.slack", "Slack"});
  EXPECT_FALSE(sample(kT - 6));
  EXPECT_TRUE(sample(kT - 4));
  auto stored = rows();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].start_at, kT - 6);
  EXPECT_EQ(stored[1].activity_category, ActivityCategory::Communication);
  EXPECT_NE(stored[0].continuity_id, stored[1].continuity_id);
}

TEST_F(Tracker, IdleReaching180SecondsSplitsTheRunAndInputSplitsItAgain) {
  idle.set(177.9);
  sample(kT - 20);
  idle.set(179.99);
  EXPECT_TRUE(sample(kT - 18)) << "179 s is not away";
  idle.set(180.0);
  EXPECT_FALSE(sample(kT - 16));
  idle.set(182.0);
  EXPECT_TRUE(sample(kT - 14));
  idle.set(0.5);
  EXPECT_FALSE(sample(kT - 12));
  EXPECT_TRUE(sample(kT - 10));
  auto stored = rows();
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_FALSE(stored[0].is_afk);
  EXPECT_TRUE(stored[1].is_afk);
  EXPECT_EQ(stored[1].start_at, kT - 16);
  EXPECT_FALSE(stored[2].is_afk);
}

TEST_F(Tracker, EveryUnusableSampleGivesUpAndBreaksTheRun) {
  const std::string long_text(513, 'a');
  struct Case {
    const char* what;
    bool session_ok;
    std::optional<FrontmostApp> app;
    std::optional<double> idle_sec;
  };
  const std::vector<Case> cases{
      {"session locked or in the background", false, FrontmostApp{"org.a", "A"}, 1.0},
      {"no frontmost app", true, std::nullopt, 1.0},
      {"blank id", true, FrontmostApp{" \t", "A"}, 1.0},
      {"blank name", true, FrontmostApp{"org.a", "  "}, 1.0},
      {"login window", true, FrontmostApp{"com.apple.loginwindow", "loginwindow"}, 1.0},
      {"id over 512 bytes", true, FrontmostApp{long_text, "A"}, 1.0},
      {"name over 512 bytes", true, FrontmostApp{"org.a", long_text}, 1.0},
      {"idle unknown", true, FrontmostApp{"org.a", "A"}, std::nullopt},
      {"idle negative", true, FrontmostApp{"org.a", "A"}, -1.0},
      {"idle not finite", true, FrontmostApp{"org.a", "A"}, std::numeric_limits<double>::quiet_NaN()},
      {"idle infinite", true, FrontmostApp{"org.a", "A"}, std::numeric_limits<double>::infinity()},
  };
  std::int64_t at = kT - 1000;
  for (const auto& c : cases) {
    session.set(true);
    frontmost.set(FrontmostApp{"org.a", "A"});
    idle.set(1.0);
    sample(at);
    ASSERT_TRUE(tracker.live_sample.has_value()) << c.what;
    session.set(c.session_ok);
    frontmost.set(c.app);
    idle.set(c.idle_sec);
    EXPECT_FALSE(sample(at + 2)) << c.what;
    EXPECT_FALSE(tracker.session_active) << c.what;
    EXPECT_FALSE(tracker.live_sample.has_value()) << c.what;
    EXPECT_FALSE(tracker.last_sample_at.has_value()) << c.what;
    at += 10;
  }
  EXPECT_TRUE(rows().empty());
}

TEST_F(Tracker, TrackingOffTouchesNothing) {
  tracker.set_enabled(false);
  tracker.session_active = false;
  session.set(true);
  EXPECT_FALSE(sample(kT));
  EXPECT_FALSE(tracker.session_active) << "not even the session flag";
  EXPECT_EQ(frontmost.asked(), 0);
}

TEST_F(Tracker, AnExcludedAppMatchesUpToAsciiCaseAndKeepsNoLiveSample) {
  ASSERT_TRUE(tracker.set_excluded_apps(*store, {"ORG.example.editor"}).has_value());
  sample(kT - 4);
  EXPECT_FALSE(sample(kT - 2));
  EXPECT_TRUE(tracker.frontmost_excluded);
  EXPECT_FALSE(tracker.live_sample.has_value());
  EXPECT_TRUE(rows().empty());
  frontmost.set(FrontmostApp{"org.other", "Other"});
  sample(kT);
  EXPECT_FALSE(tracker.frontmost_excluded);
  tracker.set_enabled(false);
  tracker.frontmost_excluded = true;
  tracker.set_enabled(true);
  EXPECT_TRUE(tracker.frontmost_excluded) << "only switching off forgets it";
  tracker.set_enabled(false);
  EXPECT_FALSE(tracker.frontmost_excluded);
}

TEST_F(Tracker, ATimedPauseEndsOnTheContinuousClockAndAWallJumpMakesItOpenEnded) {
  tracker.pause_for_minutes(15, kT, continuous_ns(clocks));
  EXPECT_EQ(tracker.pause_deadline, kT + 900);
  clocks.advance_ns(899'000'000'000);
  EXPECT_FALSE(sample(kT + 899));
  EXPECT_TRUE(tracker.pause_deadline.has_value());
  clocks.advance_ns(1'000'000'000);
  EXPECT_FALSE(sample(kT + 900)) << "the pause ends and this sample opens a run";
  EXPECT_FALSE(tracker.pause_deadline.has_value());
  EXPECT_TRUE(tracker.live_sample.has_value());

  // The wall clock moves an hour ahead during a pause: the pause does not end, it loses its end.
  tracker.pause_for_minutes(15, kT + 1000, continuous_ns(clocks));
  clocks.advance_ns(10'000'000'000);
  EXPECT_FALSE(sample(kT + 1010 + 3600));
  EXPECT_EQ(tracker.pause_deadline, kOpenEndedPause);
  EXPECT_FALSE(tracker.pause_anchor.has_value());
  clocks.advance_ns(3'600'000'000'000);
  EXPECT_FALSE(sample(kT + 1010 + 7200));
  EXPECT_EQ(tracker.pause_deadline, kOpenEndedPause) << "only an explicit end lifts it";
  tracker.pause_for_minutes(0, kT + 9000, 0);
  EXPECT_FALSE(tracker.pause_deadline.has_value());
}

TEST_F(Tracker, ASuspendDuringATimedPauseKeepsItTimed) {
  tracker.pause_for_minutes(15, kT, continuous_ns(clocks));
  // Ten minutes asleep: the continuous clock and the wall clock move together, the monotonic clock stands.
  clocks.suspend_ns(600'000'000'000);
  EXPECT_FALSE(sample(kT + 600));
  EXPECT_EQ(tracker.pause_deadline, kT + 900) << "still timed";
  clocks.suspend_ns(300'000'000'000);
  sample(kT + 900);
  EXPECT_FALSE(tracker.pause_deadline.has_value()) << "ended after its fifteen minutes";
}

TEST_F(Tracker, PauseLengthsAreCappedAndZeroEndsAnyPause) {
  tracker.pause_for_minutes(5000, kT, 7);
  EXPECT_EQ(tracker.pause_deadline, kT + 86'400);
  EXPECT_EQ(tracker.pause_started_at, kT);
  EXPECT_EQ(tracker.pause_anchor, 7u);
  const auto run = tracker.continuity_id;
  tracker.pause_for_minutes(0, kT, 0);
  EXPECT_FALSE(tracker.pause_deadline || tracker.pause_started_at || tracker.pause_anchor);
  EXPECT_NE(tracker.continuity_id, run);
}

TEST_F(Tracker, ThePauseFlagPersistsAsAFactAndComesBackOpenEnded) {
  tracker.pause_for_minutes(10, kT, 1);
  ASSERT_TRUE(tracker.persist_pause(*store).has_value());
  EXPECT_EQ(store->get_metadata("screen_privacy_pause").value(), "1");
  for (const char* stored : {"1", "yes", "", "00"}) {
    ScreenTracker fresh;
    ASSERT_TRUE(store->set_metadata("screen_privacy_pause", stored).has_value());
    ASSERT_TRUE(fresh.restore_pause(*store).has_value());
    EXPECT_EQ(fresh.pause_deadline, kOpenEndedPause) << stored;
    EXPECT_EQ(fresh.pause_started_at, 0) << stored;
  }
  ScreenTracker fresh;
  ASSERT_TRUE(store->set_metadata("screen_privacy_pause", "0").has_value());
  ASSERT_TRUE(fresh.restore_pause(*store).has_value());
  EXPECT_FALSE(fresh.pause_deadline.has_value());
}

TEST_F(Tracker, ExclusionsAreStoredNormalisedAndAFailedWriteChangesNothing) {
  ASSERT_TRUE(tracker.set_excluded_apps(*store, {"  org.a  ", "ORG.A", "", "org.b"}).has_value());
  EXPECT_EQ(store->get_metadata("screen_excluded_apps").value(), R"(["org.a","org.b"])");
  ScreenTracker restored;
  ASSERT_TRUE(restored.restore_exclusions(*store).has_value());
  EXPECT_EQ(restored.excluded_app_ids, (std::vector<std::string>{"org.a", "org.b"}));

  testing::fail_metadata_writes(dir.path() / "tesmo.sqlite3", true);
  sample(kT - 2);
  const auto run = tracker.continuity_id;
  EXPECT_EQ(tracker.set_excluded_apps(*store, {"org.c"}), std::unexpected(std::string("storage_error")));
  EXPECT_EQ(tracker.excluded_app_ids, (std::vector<std::string>{"org.a", "org.b"}));
  EXPECT_EQ(tracker.continuity_id, run);
  EXPECT_EQ(tracker.persist_pause(*store), std::unexpected(std::string("storage_error")));
  testing::fail_metadata_writes(dir.path() / "tesmo.sqlite3", false);
}

TEST(NormalizeAppIds, TrimsDropsDuplicatesUpToCaseAndKeepsAtMost200) {
  EXPECT_EQ(normalize_app_ids({"  com.a.b ", "COM.A.B", "", "org.second"}),
            (std::vector<std::string>{"com.a.b", "org.second"}));
  std::vector<std::string> many;
  for (int i = 0; i < 201; ++i) many.push_back("app." + std::to_string(i));
  auto kept = normalize_app_ids(many);
  EXPECT_EQ(kept.size(), 200u);
  EXPECT_EQ(kept.back(), "app.199");
  EXPECT_TRUE(normalize_app_ids({std::string(513, 'x')}).empty());
  EXPECT_EQ(normalize_app_ids({std::string(512, 'x')}).size(), 1u);
}

TEST(KeywordTable, FirstRowAndFirstKeywordWinAsSubstrings) {
  struct Case {
    const char* id;
    ActivityCategory expected;
  };
  for (const auto& c : std::vector<Case>{
           {"com.google.Chrome.mail", ActivityCategory::Communication},  // communication comes before browsing
           {"org.research.tool", ActivityCategory::Browsing},            // "arc" inside research
           {"com.jetbrains.intellij", ActivityCategory::Development},
           {"com.jetbrainsx", ActivityCategory::Other},  // "jetbrains." needs its full stop
           {"org.gnome.Terminal", ActivityCategory::Development},
           {"firefox", ActivityCategory::Browsing},
           {"com.apple.finder", ActivityCategory::System},
           {"com.microsoft.Word", ActivityCategory::Work},
           {"org.example.nothing", ActivityCategory::Other},
       }) {
    EXPECT_EQ(keyword_activity_category(c.id), c.expected) << c.id;
  }
}

TEST_F(Tracker, CategoryComesFromAStoredRuleThenTheFocusListThenNeutral) {
  const auto now = tesmo_core::time::Timestamp::create(kT).value();
  ASSERT_TRUE(store->upsert_user_app_rule("com.game.fun", Category::Distraction, now).has_value());
  EXPECT_EQ(resolve_category(*store, "com.game.fun"), Category::Distraction);
  EXPECT_EQ(resolve_category(*store, "COM.MICROSOFT.VSCODE"), Category::Focus);
  EXPECT_EQ(resolve_category(*store, "com.jetbrains.goland"), Category::Focus);
  EXPECT_EQ(resolve_category(*store, "com.apple.dt.Xcode"), Category::Focus);
  EXPECT_EQ(resolve_category(*store, "com.microsoft.vscode.extra"), Category::Neutral);
  EXPECT_EQ(resolve_category(*store, "org.example.Editor"), Category::Neutral);
  EXPECT_EQ(resolve_category(*store, "   "), Category::Neutral) << "a refused lookup falls back";

  ASSERT_TRUE(store->upsert_user_app_classification("org.example.Editor", Category::Focus, ActivityCategory::Design,
                                                     now, false)
                  .has_value());
  sample(kT - 2);
  EXPECT_EQ(tracker.live_sample->category, Category::Focus);
  EXPECT_EQ(tracker.live_sample->activity_category, ActivityCategory::Design);
}

TEST_F(Tracker, AFailedWriteMarksStorageFailedAndTheNextSuccessClearsIt) {
  sample(kT - 10);
  // A row that overlaps what the next slice would write: the store refuses it.
  tesmo_core::activity::ActivitySample blocker{tesmo_core::time::Interval::create(kT - 9, kT - 7).value(),
                                               tesmo_core::Uuid::generate_v4(), "x", "X", Category::Neutral,
                                               ActivityCategory::Other, false};
  ASSERT_TRUE(store->record_activity(blocker, tesmo_core::time::Timestamp::create(kT).value()).has_value());
  EXPECT_FALSE(sample(kT - 8));
  EXPECT_TRUE(tracker.storage_failed);
  EXPECT_FALSE(tracker.live_sample.has_value());
  sample(kT - 4);
  EXPECT_TRUE(sample(kT - 2));
  EXPECT_FALSE(tracker.storage_failed);
}

}  // namespace
}  // namespace tesmo::screen_activity
