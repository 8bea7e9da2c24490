#include "runtime/app_core.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "fake/fake_clocks.hpp"
#include "fake/fake_console.hpp"
#include "runtime/sleep_observer.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

class AppCoreOpen : public ::testing::Test {
 protected:
  std::filesystem::path db() const { return dir.path() / "data" / "tesmo.sqlite3"; }
  // Writes metadata rows into the database as a previous run would have left them.
  void seed(const std::vector<std::pair<std::string, std::string>>& rows) {
    AppCore previous(db(), clocks, console);
    auto store = previous.ensure_open();
    ASSERT_TRUE(store.has_value()) << store.error();
    for (const auto& [k, v] : rows) ASSERT_TRUE((*store)->set_metadata(k, v).has_value());
  }
  tesmo_test::TempDir dir;
  fake::FakeClocks clocks;
  fake::FakeConsole console;
};

TEST_F(AppCoreOpen, StorageIsUnavailableWhileTheFolderCannotBeMadeAndOpensOnceItCan) {
  std::filesystem::path blocker = dir.path() / "blocked";
  std::ofstream(blocker) << "a file where the data folder should go";
  AppCore core(blocker / "data" / "tesmo.sqlite3", clocks, console);
  for (int attempt = 0; attempt < 2; ++attempt) {
    console.clear();
    auto store = core.ensure_open();
    EXPECT_EQ(console.text(), "Tesmo could not prepare local storage\n");
    ASSERT_FALSE(store.has_value());
    EXPECT_EQ(store.error(), "storage_unavailable");
    EXPECT_EQ(core.open_error_code, std::optional<std::string>("storage_dir_unavailable"));
    EXPECT_FALSE(core.store.has_value());
  }
  std::filesystem::remove(blocker);
  auto store = core.ensure_open();
  ASSERT_TRUE(store.has_value()) << store.error();
  EXPECT_EQ(core.open_error_code, std::nullopt);
  struct stat st {};
  ASSERT_EQ(::stat((blocker / "data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The missing ancestor is a shared place: it takes the usual mode under the umask, not the data folder's.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_EQ(::stat(blocker.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0777u & ~mask);
}

TEST_F(AppCoreOpen, AnUnopenableDatabaseIsReportedAndRetried) {
  std::filesystem::create_directories(db().parent_path());
  std::ofstream(db()) << "this is not a database, it is plain text that is long enough to be read as a header";
  AppCore core(db(), clocks, console);
  console.clear();
  auto store = core.ensure_open();
  EXPECT_EQ(console.text(), "Tesmo could not open database\n");
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), "storage_unavailable");
  EXPECT_EQ(core.open_error_code, std::optional<std::string>("database_open_failed"));
}

TEST_F(AppCoreOpen, APathWithoutFolderIsUnavailableWithoutAMessage) {
  AppCore core("tesmo.sqlite3", clocks, console);
  console.clear();
  auto store = core.ensure_open();
  EXPECT_EQ(console.text(), "");
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), "storage_unavailable");
  EXPECT_EQ(core.open_error_code, std::nullopt);
}

TEST_F(AppCoreOpen, AClockBefore1970FailsTheOpenAndClosesTheStoreAgain) {
  AppCore core(db(), clocks, console);
  clocks.set_wall(-10);
  auto store = core.ensure_open();
  ASSERT_FALSE(store.has_value());
  EXPECT_EQ(store.error(), "system_clock_invalid");
  EXPECT_FALSE(core.store.has_value());
  clocks.set_wall(1'750'000'000);
  EXPECT_TRUE(core.ensure_open().has_value());
}

TEST_F(AppCoreOpen, SettingsAreReadOnceFromTheStore) {
  seed({{"tray_show_timer", "0"},
        {"theme_mode", "dark"},
        {"accent_color", "Ink"},
        {"window_opacity", "opaque"},
        {"island_enabled", ""},
        {"screen_tracking_enabled", "true"},
        {"clipboard_enabled", "1"},
        {"clipboard_paused", "true"},
        {"wellness_config", R"({"enabled":true,"eyeRestMin":25,"waterMin":45,"breatheMin":60,"todoRemind":false})"},
        {"rest_space_preferences", R"({"idleMinutes":500,"scene":"minimal","holdToExit":false})"},
        {"wellness_notices", "not json"}});
  AppCore core(db(), clocks, console);
  auto store = core.ensure_open();
  ASSERT_TRUE(store.has_value()) << store.error();
  EXPECT_FALSE(core.tray_show_timer);
  EXPECT_EQ(core.tray_display_mode, "icon");
  EXPECT_EQ(core.theme_mode, "dark");
  EXPECT_EQ(core.accent_color, "ink");
  EXPECT_EQ(core.window_opacity, "soft");
  EXPECT_TRUE(core.island_enabled);
  EXPECT_FALSE(core.screen_tracking_flag->load());
  EXPECT_TRUE(core.clipboard_enabled_flag->load());
  EXPECT_FALSE(core.clipboard_paused_flag->load());
  EXPECT_TRUE(core.wellness_config.enabled);
  EXPECT_EQ(core.wellness_config.eye_rest_min, 25u);
  EXPECT_EQ(core.rest_preferences.idle_minutes, 120u);
  EXPECT_EQ(core.rest_preferences.scene, rest::Scene::Minimal);
  EXPECT_TRUE(core.wellness_notices.empty());
  // Later changes to the table are not re-read by a second call.
  ASSERT_TRUE((*store)->set_metadata("theme_mode", "light").has_value());
  auto again = core.ensure_open();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *store);
  EXPECT_EQ(core.theme_mode, "dark");
}

TEST_F(AppCoreOpen, ABreakLeftRunningIsJournaledAndTheScreenTrackerComesBackWithItsSettings) {
  const std::string id = "6f1c1c52-2f4b-4a57-9a43-0c1d4c3b2a10";
  seed({{"screen_tracking_enabled", "1"},
        {"screen_privacy_pause", "1"},
        {"screen_excluded_apps", R"([" org.secret ","ORG.SECRET","other"])"},
        {"rest_space_active", R"({"id":")" + id + R"(","kind":"eye","scene":"landscape","automatic":false,)"
                              R"("holdToExit":true,"plannedSec":20,"elapsedSec":15,"startedAt":1700000000,"end":null})"}});
  AppCore core(db(), clocks, console);
  console.clear();
  core.pomodoro.round_index = 3;
  ASSERT_TRUE(core.ensure_open().has_value());
  EXPECT_EQ(console.text(), "") << "nothing pending";
  EXPECT_EQ(core.rest_recovery_error, std::nullopt);
  EXPECT_EQ(core.pomodoro.round_index, 1u) << "the open starts a fresh pomodoro";
  auto run = core.store->get_metadata("rest_space_run:" + id);
  ASSERT_TRUE(run.has_value() && run->has_value());
  EXPECT_EQ(**run, R"({"id":")" + id + R"(","kind":"eye","scene":"landscape","automatic":false,"holdToExit":true,)"
                   R"("plannedSec":20,"elapsedSec":15,"startedAt":1700000000,"end":"interrupted"})");
  EXPECT_FALSE(core.rest_active());
  // The stored pause comes back without an end; the exclusions come back normalised.
  EXPECT_TRUE(core.screen_tracker.enabled);
  EXPECT_EQ(core.screen_tracker.pause_deadline, screen_activity::kOpenEndedPause);
  EXPECT_EQ(core.screen_tracker.pause_started_at, 0);
  EXPECT_FALSE(core.screen_tracker.pause_anchor.has_value());
  EXPECT_EQ(core.screen_tracker.excluded_app_ids, (std::vector<std::string>{"org.secret", "other"}));
  EXPECT_TRUE(core.screen_tracking_flag->load());
  EXPECT_FALSE(core.timer_running_flag->load());
}

TEST_F(AppCoreOpen, AScreenSwitchOtherThanExactlyOneAndAPauseFlagOfZeroRestoreNoTracking) {
  for (const char* value : {"0", "true", " 1", ""}) {
    tesmo_test::TempDir fresh;
    {
      auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
      auto store = tesmo_core::store::Store::open(fresh.path() / "tesmo.sqlite3", *zone);
      ASSERT_TRUE(store.has_value());
      ASSERT_TRUE(store->set_metadata("screen_tracking_enabled", value).has_value());
      ASSERT_TRUE(store->set_metadata("screen_privacy_pause", "0").has_value());
      ASSERT_TRUE(store->set_metadata("screen_excluded_apps", R"({"not":"a list"})").has_value());
    }
    AppCore core(fresh.path() / "tesmo.sqlite3", clocks, console);
    ASSERT_TRUE(core.ensure_open().has_value());
    EXPECT_FALSE(core.screen_tracker.enabled) << value;
    EXPECT_FALSE(core.screen_tracking_flag->load()) << value;
    EXPECT_FALSE(core.screen_tracker.pause_deadline.has_value()) << value;
    EXPECT_TRUE(core.screen_tracker.excluded_app_ids.empty()) << value;
  }
}

TEST_F(AppCoreOpen, AFocusLeftRunningByACrashComesBackPausedAndACountdownGoesToThePomodoro) {
  {
    AppCore previous(db(), clocks, console);
    auto store = previous.ensure_open();
    ASSERT_TRUE(store.has_value()) << store.error();
    auto now = wall_now(clocks);
    ASSERT_TRUE(now.has_value());
    ASSERT_TRUE((*store)->start_active_focus_with_target(std::nullopt, *now, std::nullopt).has_value());
  }
  clocks.advance_ns(60'000'000'000);
  {
    AppCore core(db(), clocks, console);
    ASSERT_TRUE(core.ensure_open().has_value());
    ASSERT_TRUE(core.focus_timer.active().has_value());
    EXPECT_EQ(core.focus_timer.active()->status, tesmo_core::ActiveFocusStatus::Paused);
    EXPECT_FALSE(core.timer_running_flag->load());
    auto focus = *core.focus_timer.active();
    ASSERT_TRUE(core.store->discard_active_focus(focus.logical_session_id).has_value());
    auto now = wall_now(clocks);
    ASSERT_TRUE(core.store->start_active_focus_with_target(std::nullopt, *now, 1500).has_value());
  }
  AppCore core(db(), clocks, console);
  ASSERT_TRUE(core.ensure_open().has_value());
  EXPECT_FALSE(core.focus_timer.active().has_value()) << "a countdown is never the stopwatch's";
  EXPECT_EQ(core.pomodoro.phase, pomodoro::PomodoroPhase::Work);
  EXPECT_EQ(core.pomodoro.status, pomodoro::PomodoroStatus::Paused);
  EXPECT_FALSE(core.timer_running_flag->load());
  auto now = wall_now(clocks);
  ASSERT_TRUE(core.pomodoro.resume(*core.store, core.sample_timer_clock(), *now).has_value());
  core.refresh_timer_running_flag();
  EXPECT_TRUE(core.timer_running_flag->load()) << "the flag follows the pomodoro too";
}

TEST(ClockSample, AWakeGenerationChangeBreaksScreenContinuityOnceAndReachesTheTimers) {
  fake::FakeClocks clocks;
  fake::FakeConsole console;
  tesmo_test::TempDir dir;
  AppCore core(dir.path() / "tesmo.sqlite3", clocks, console);
  int breaks = 0;
  tesmo_core::Uuid run = core.screen_tracker.continuity_id;
  auto count_breaks = [&] {
    if (core.screen_tracker.continuity_id != run) ++breaks;
    run = core.screen_tracker.continuity_id;
  };
  clocks.advance_ns(2'000'000'000);
  EXPECT_EQ(core.sample_timer_clock(), 2'000'000'000u);
  count_breaks();
  EXPECT_EQ(breaks, 0);
  // The machine sleeps for an hour and wakes: the monotonic clock stood still, the wake word moved twice.
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAsleep);
  clocks.suspend_ns(3'600'000'000'000);
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAwake);
  clocks.advance_ns(1'000'000'000);
  EXPECT_EQ(core.sample_timer_clock(), 3'000'000'000u);
  count_breaks();
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(core.last_wake_generation, 2u);
  EXPECT_EQ(core.sample_timer_clock(), 3'000'000'000u);
  count_breaks();
  EXPECT_EQ(breaks, 1);
  EXPECT_EQ(core.pomodoro.timer.current_sample(), (tesmo_core::timer::SleepSample{3'600'000'000'000, 2}));
  EXPECT_EQ(core.focus_timer.current_sample(), (tesmo_core::timer::SleepSample{3'600'000'000'000, 2}));
  // A wall clock jump changes nothing of the monotonic reading.
  clocks.set_wall(-100);
  EXPECT_EQ(core.sample_timer_clock(), 3'000'000'000u);
  clocks.set_wall(4'000'000'000);
  EXPECT_EQ(core.sample_timer_clock(), 3'000'000'000u);
}

TEST(ClockSample, TheFirstSampleComparesAgainstGenerationZero) {
  fake::FakeClocks clocks;
  fake::FakeConsole console;
  tesmo_test::TempDir dir;
  AppCore core(dir.path() / "tesmo.sqlite3", clocks, console);
  const tesmo_core::Uuid before = core.screen_tracker.continuity_id;
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAwake);
  core.sample_timer_clock();
  const tesmo_core::Uuid after_first = core.screen_tracker.continuity_id;
  core.sample_timer_clock();
  EXPECT_NE(after_first, before);
  EXPECT_EQ(core.screen_tracker.continuity_id, after_first) << "one break per generation change";
}

TEST(ClockSample, NoTimebaseMeansNoSuspendedTimeButTheGenerationStillCounts) {
  fake::FakeClocks clocks;
  fake::FakeConsole console;
  clocks.set_timebase(std::nullopt);
  tesmo_test::TempDir dir;
  AppCore core(dir.path() / "tesmo.sqlite3", clocks, console);
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAsleep);
  clocks.advance_ns(5);
  EXPECT_EQ(core.sample_timer_clock(), 5u);
  EXPECT_EQ(core.focus_timer.current_sample(), (tesmo_core::timer::SleepSample{std::nullopt, 1}));
}

TEST(SharedStateLock, APoisonedCoreAnswersStorageUnavailable) {
  fake::FakeClocks clocks;
  fake::FakeConsole console;
  tesmo_test::TempDir dir;
  SharedState state(dir.path() / "tesmo.sqlite3", clocks, console);
  EXPECT_TRUE(lock_core(state).has_value());
  try {
    auto core = lock_core(state);
    throw std::runtime_error("a body failed while holding the lock");
  } catch (const std::runtime_error&) {
  }
  auto again = lock_core(state);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), "storage_unavailable");
}

}  // namespace
}  // namespace tesmo
