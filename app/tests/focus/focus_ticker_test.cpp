#include "focus/focus_ticker.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "support/focus_harness.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {
namespace {

using testing::FocusHarness;
using testing::kTrayRedraw;
using Names = std::vector<std::string>;
using tesmo_core::time::Timestamp;

constexpr std::uint64_t kSec = 1'000'000'000;

class FocusTickerTest : public ::testing::Test {
 protected:
  FocusTickerTest() {
    i18n::set_current(i18n::Lang::English);
    hooks.finish_rest_after_sleep = [this] { ++rest_finishes; };
    hooks.idle_seconds = [this] { return idle; };
    hooks.request_idle_rest = [this](std::function<void(bool)> answer) {
      idle_requests.push_back(std::move(answer));
      return true;
    };
    auto pomodoro = pomodoro_script;
    hooks.tick_pomodoro = [pomodoro](AppCore&, std::uint64_t, Timestamp) {
      auto next = pomodoro->front();
      if (pomodoro->size() > 1) pomodoro->pop_front();
      return next;
    };
  }
  FocusTicker& ticker() {
    if (!ticker_) {
      ticker_ = std::make_unique<FocusTicker>(f.h.state(), f.h.fakes.platform(), rest_sleep, hooks);
    }
    return *ticker_;
  }
  // One second passes, then one beat; the main thread then runs what the beat handed to it.
  void beat(std::uint64_t ns = kSec) {
    f.h.fakes.clocks.advance_ns(ns);
    ticker().beat();
    f.h.fakes.main_thread.run_pending();
  }
  Names events() { return f.h.fakes.events.names(); }
  void clear() { f.h.fakes.events.clear(); }
  nlohmann::json last_tick() {
    auto all = f.h.fakes.events.events();
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if (it->name == "tesmo://timer-tick") return nlohmann::json::parse(it->payload_json);
    }
    return nlohmann::json("no tick");
  }
  std::uint8_t attention() {
    return f.h.with_core([](AppCore& core) { return core.tray_attention; });
  }
  std::string put_pending_notice() {
    auto id = tesmo_core::Uuid::generate_v4().text();
    EXPECT_TRUE(f.store().set_metadata("completion_notice:" + id, "pending").has_value());
    return id;
  }

  FocusHarness f;
  SharedFlag rest_sleep = std::make_shared<std::atomic<bool>>(false);
  FocusTickerHooks hooks;
  int rest_finishes = 0;
  std::optional<double> idle = 0.0;
  std::vector<std::function<void(bool)>> idle_requests;
  std::shared_ptr<std::deque<std::expected<pomodoro::PomodoroTickOutcome, std::string>>> pomodoro_script =
      std::make_shared<std::deque<std::expected<pomodoro::PomodoroTickOutcome, std::string>>>(
          std::deque<std::expected<pomodoro::PomodoroTickOutcome, std::string>>{pomodoro::PomodoroTickOutcome::Unchanged});
  std::unique_ptr<FocusTicker> ticker_;
};

TEST_F(FocusTickerTest, ARunningFocusTicksEveryBeatAndChangesStateOnlyWhenItPauses) {
  f.ok("focus_start");
  ticker();
  clear();
  for (int i = 1; i <= 3; ++i) {
    beat();
    EXPECT_EQ(last_tick()["elapsedSec"], i);
  }
  EXPECT_EQ(events(), (Names{kTrayRedraw, "tesmo://timer-tick", kTrayRedraw, "tesmo://timer-tick", kTrayRedraw,
                             "tesmo://timer-tick"}));

  // Ten minutes of sleep: the monotonic clock stands still, the continuous and wall clocks move on.
  clear();
  f.h.fakes.clocks.suspend_ns(600 * kSec);
  beat();
  EXPECT_EQ(events(), (Names{kTrayRedraw, "tesmo://timer-tick", "tesmo://state-changed"}));
  auto paused = last_tick();
  EXPECT_EQ(paused["status"], "paused");
  EXPECT_EQ(paused["pauseReason"], "sleep");
  EXPECT_EQ(paused["needsRecoveryAck"], true);
  EXPECT_LE(paused["elapsedSec"].get<int>(), 4);
  EXPECT_FALSE(f.timer_flag());
  clear();
  beat();
  EXPECT_TRUE(events().empty());  // nothing runs: the timer pass does not even take the lock
}

TEST_F(FocusTickerTest, AWallClockJumpEitherWayPausesAsAClockAnomaly) {
  for (std::int64_t jump : {3600, -5}) {
    f.ok("focus_start");
    ticker();
    beat();
    f.h.fakes.clocks.set_wall(f.h.fakes.clocks.wall().sec + jump);
    clear();
    beat();
    EXPECT_EQ(last_tick()["pauseReason"], "clock_anomaly") << jump;
    EXPECT_EQ(events().back(), "tesmo://state-changed");
    f.ok("focus_discard");
  }
}

TEST_F(FocusTickerTest, AFlowMilestoneIsRaisedAtEachExactMultipleOf1500Seconds) {
  f.ok("focus_start");
  ticker();
  for (int beats = 0; beats < 149; ++beats) beat(10 * kSec);
  EXPECT_EQ(last_tick()["elapsedSec"], 1490);
  EXPECT_TRUE(f.h.fakes.notifier.sent().empty());
  beat(10 * kSec);
  EXPECT_EQ(last_tick()["elapsedSec"], 1500);
  ASSERT_EQ(f.h.fakes.notifier.sent().size(), 1u);
  EXPECT_EQ(f.h.fakes.notifier.sent()[0].title, "Flow has run for 25 min");
  EXPECT_EQ(f.h.fakes.notifier.sent()[0].body, "Keep the rhythm. Have some water and relax your shoulders.");
  EXPECT_EQ(f.h.fakes.chime.plays(), 0);
  beat();
  EXPECT_EQ(last_tick()["elapsedSec"], 1501);
  EXPECT_EQ(f.h.fakes.notifier.sent().size(), 1u);
  for (int beats = 0; beats < 149; ++beats) beat(10 * kSec);
  beat(9 * kSec);
  EXPECT_EQ(last_tick()["elapsedSec"], 3000);
  ASSERT_EQ(f.h.fakes.notifier.sent().size(), 2u);
  EXPECT_EQ(f.h.fakes.notifier.sent()[1].title, "Flow has run for 50 min");
}

TEST_F(FocusTickerTest, ACrashLosesAtMostTheTimeSinceTheLastCheckpoint) {
  f.ok("focus_start");
  ticker();
  for (int i = 0; i < 13; ++i) beat();
  // The process dies here: nothing is paused. The next start finds the row as the last checkpoint left it.
  fake::FakeClocks later;
  fake::FakeConsole console;
  AppCore next(f.dir.path() / "tesmo.sqlite3", later, console);
  ASSERT_TRUE(next.ensure_open().has_value());
  auto snapshot = next.focus_timer.snapshot();
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->focus.status, tesmo_core::ActiveFocusStatus::Paused);
  EXPECT_EQ(snapshot->focus.pause_reason, std::optional<tesmo_core::PauseReason>(tesmo_core::PauseReason::CrashRecovery));
  EXPECT_TRUE(snapshot->focus.needs_recovery_ack);
  EXPECT_GE(snapshot->elapsed_sec, 13 - 5);
}

TEST_F(FocusTickerTest, APendingNoticeIsRoutedOnceAndKeepsTheAttentionAtTwo) {
  std::string id = put_pending_notice();
  beat();  // the first beat checks at once
  EXPECT_EQ(events(), (Names{"tesmo://completion-notice", "tesmo://state-changed", kTrayRedraw}));
  EXPECT_EQ(f.h.fakes.events.events()[0].payload_json, "\"" + id + "\"");
  EXPECT_EQ(attention(), 2);
  ASSERT_EQ(f.h.fakes.notifier.sent().size(), 1u);
  EXPECT_EQ(f.h.fakes.notifier.sent()[0].title, "Tesmo · Pomodoro Complete");
  EXPECT_EQ(f.h.fakes.chime.plays(), 1);

  clear();
  for (int i = 0; i < 10; ++i) beat();  // two more checks, same notice: not routed again
  EXPECT_TRUE(events().empty());

  // Once a check found it gone, the same id pending again is routed again.
  ASSERT_TRUE(f.store().acknowledge_completion_notice(tesmo_core::Uuid::parse(id, "id").value()).value());
  for (int i = 0; i < 5; ++i) beat();
  EXPECT_EQ(events(), Names{kTrayRedraw});
  EXPECT_EQ(attention(), 0);
  ASSERT_TRUE(f.store().set_metadata("completion_notice:" + id, "pending").has_value());
  clear();
  for (int i = 0; i < 5; ++i) beat();
  EXPECT_EQ(events(), (Names{"tesmo://completion-notice", "tesmo://state-changed", kTrayRedraw}));
}

TEST_F(FocusTickerTest, TheNoticeCheckRunsEveryFiveSecondsWhateverTheWallClockDoes) {
  beat();
  put_pending_notice();
  for (int i = 0; i < 4; ++i) beat();
  EXPECT_TRUE(events().empty());
  f.h.fakes.clocks.set_wall(f.h.fakes.clocks.wall().sec - 3600);  // set back an hour
  beat();
  EXPECT_EQ(events().front(), "tesmo://completion-notice");
}

TEST_F(FocusTickerTest, ADueTaskRaisesTheAttentionOnlyWhileDueRemindersAreOn) {
  auto now = Timestamp::create(f.h.fakes.clocks.wall().sec).value();
  auto project = f.store().ensure_default_project(now).value();
  tesmo_core::NewTask task;
  task.title = "Pay rent";
  task.project_id = project.id;
  task.created_at = Timestamp::create(now.seconds() - 100).value();
  task.due_date = Timestamp::create(now.seconds() - 10).value();
  ASSERT_TRUE(f.store().create_task_with_tags(task, {}).has_value());

  beat();
  EXPECT_EQ(attention(), 0);  // wellness reminders are off by default
  f.h.with_core([](AppCore& core) { core.wellness_config.enabled = true; });
  for (int i = 0; i < 5; ++i) beat();
  EXPECT_EQ(attention(), 1);
  f.h.with_core([](AppCore& core) { core.wellness_config.todo_remind = false; });
  for (int i = 0; i < 5; ++i) beat();
  EXPECT_EQ(attention(), 0);
}

TEST_F(FocusTickerTest, ABusyLockSkipsTheNoticeCheckUntilItsNextTurn) {
  put_pending_notice();
  ticker();
  {
    auto held = f.h.state().core->lock();
    ASSERT_TRUE(held.has_value());
    f.h.fakes.clocks.advance_ns(kSec);
    ticker().beat();
  }
  EXPECT_TRUE(events().empty());
  for (int i = 0; i < 4; ++i) beat();
  EXPECT_TRUE(events().empty());
  beat();
  EXPECT_EQ(events().front(), "tesmo://completion-notice");
}

TEST_F(FocusTickerTest, PomodoroOutcomesDeliverTheirRemindersAndTheErrorOnlyOnce) {
  f.store();  // a closed store skips the pomodoro's tick
  f.run_pomodoro(pomodoro::PomodoroPhase::Work);
  beat();  // first beat: the notice check finds nothing
  clear();

  *pomodoro_script = {std::unexpected(std::string("boom")), std::unexpected(std::string("boom")),
                      pomodoro::PomodoroTickOutcome::Ticked, std::unexpected(std::string("again")), pomodoro::PomodoroTickOutcome::Unchanged};
  f.h.fakes.console.clear();
  beat();
  beat();
  EXPECT_EQ(f.h.fakes.console.text(), "Tesmo pomodoro ticker error: boom\n");
  EXPECT_EQ(events(), (Names{kTrayRedraw, "tesmo://pomodoro-tick", kTrayRedraw, "tesmo://pomodoro-tick"}));
  ASSERT_EQ(f.h.fakes.notifier.sent().size(), 1u);
  EXPECT_EQ(f.h.fakes.notifier.sent()[0].title, "Tesmo · Pomodoro needs attention");
  EXPECT_EQ(f.h.fakes.chime.plays(), 1);
  EXPECT_TRUE(ticker().phase_error_latched());
  beat();
  EXPECT_FALSE(ticker().phase_error_latched());
  f.h.fakes.console.clear();
  beat();
  EXPECT_EQ(f.h.fakes.console.text(), "Tesmo pomodoro ticker error: again\n");
  EXPECT_EQ(f.h.fakes.notifier.sent().size(), 2u);
  clear();
  beat();
  EXPECT_TRUE(events().empty());

  // A break that ran out: its reminder and a state change.
  f.run_pomodoro(pomodoro::PomodoroPhase::ShortBreak);
  *pomodoro_script = {pomodoro::PomodoroTickOutcome::Settled, pomodoro::PomodoroTickOutcome::Unchanged};
  beat();
  EXPECT_EQ(events(), (Names{kTrayRedraw, "tesmo://pomodoro-tick", "tesmo://state-changed"}));
  EXPECT_EQ(f.h.fakes.notifier.sent().back().title, "Tesmo · Rest finished");
  EXPECT_EQ(f.h.fakes.chime.plays(), 3);
}

TEST_F(FocusTickerTest, ASettledWorkPhaseRoutesItsNoticeAtOnceAndChecksAgainOnTheNextBeat) {
  f.run_pomodoro(pomodoro::PomodoroPhase::Work);
  beat();
  beat();  // the next notice check is four seconds away
  std::string id = put_pending_notice();
  *pomodoro_script = {pomodoro::PomodoroTickOutcome::Settled, pomodoro::PomodoroTickOutcome::Unchanged};
  clear();
  beat();
  EXPECT_EQ(events(), (Names{"tesmo://completion-notice", "tesmo://state-changed", kTrayRedraw,
                             "tesmo://pomodoro-tick", "tesmo://state-changed"}));
  EXPECT_EQ(attention(), 2);
  EXPECT_EQ(f.h.fakes.notifier.sent().size(), 1u);  // the notice's own notification, no phase reminder
  clear();
  ASSERT_TRUE(f.store().acknowledge_completion_notice(tesmo_core::Uuid::parse(id, "id").value()).value());
  beat();  // the check runs on this beat, not five seconds later
  EXPECT_EQ(attention(), 0);
}

TEST_F(FocusTickerTest, TheIdlePromptAsksOnceWaitsAfterAnAnswerAndNeedsFreshInputAfterABreak) {
  f.h.with_core([](AppCore& core) { core.rest_preferences.idle_minutes = 5; });
  beat();  // input just now: armed
  EXPECT_TRUE(ticker().idle_armed());
  idle = 300.0;
  beat();
  ASSERT_EQ(idle_requests.size(), 1u);
  beat();
  EXPECT_EQ(idle_requests.size(), 1u);  // pending: no second request

  idle_requests[0](false);  // refused
  for (int i = 0; i < 15; ++i) beat();
  EXPECT_EQ(idle_requests.size(), 1u);  // quiet for 15 s
  beat();
  ASSERT_EQ(idle_requests.size(), 2u);  // still armed after a refusal

  idle_requests[1](true);  // the break opened
  for (int i = 0; i < 20; ++i) beat();
  EXPECT_EQ(idle_requests.size(), 2u);
  EXPECT_FALSE(ticker().idle_armed());
  idle = 1.0;
  beat();
  idle = 600.0;
  for (int i = 0; i < 16; ++i) beat();
  EXPECT_EQ(idle_requests.size(), 3u);
}

TEST_F(FocusTickerTest, NoIdlePromptWhileATimerRunsOrWhenTheThresholdIsZero) {
  f.h.with_core([](AppCore& core) { core.rest_preferences.idle_minutes = 1; });
  f.ok("focus_start");
  beat();
  idle = std::numeric_limits<double>::quiet_NaN();  // unreadable counts as 0: armed, never prompting
  beat();
  idle = 120.0;
  beat();
  EXPECT_TRUE(idle_requests.empty());
  f.ok("focus_discard");
  f.h.with_core([](AppCore& core) { core.rest_preferences.idle_minutes = 0; });
  beat();
  EXPECT_TRUE(idle_requests.empty());
  EXPECT_FALSE(ticker().idle_armed());
}

TEST_F(FocusTickerTest, SleepEndsRestSpaceOnceAndDisarmsTheIdlePrompt) {
  f.h.with_core([](AppCore& core) { core.rest_preferences.idle_minutes = 5; });
  beat();
  rest_sleep->store(true);
  idle = 10.0;
  beat();
  EXPECT_EQ(rest_finishes, 1);
  EXPECT_FALSE(rest_sleep->load());
  EXPECT_FALSE(ticker().idle_armed());
  beat();
  EXPECT_EQ(rest_finishes, 1);
}

TEST_F(FocusTickerTest, TheLoopReturnsWhenShutdownIsSet) {
  f.h.state().shutdown->store(true);
  ticker().run();
  SUCCEED();
}

}  // namespace
}  // namespace tesmo
