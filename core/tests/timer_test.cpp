// The focus timer runtime driven by a simulated clock: monotonic nanoseconds, wall seconds and sleep samples
// all come from the test.

#include "tesmo_core/timer.hpp"

#include <gtest/gtest.h>

#include "support/focus_fixture.hpp"

namespace tesmo_core::timer {
namespace {

using tesmo_test::at;
using tesmo_test::fails_with;
using tesmo_test::kBase;

constexpr std::uint64_t kSec = 1'000'000'000;

struct TimerTest : tesmo_test::FocusFixture {
  FocusTimerRuntime rt;
  std::uint64_t mono = 1000 * kSec;  // any origin: the runtime only looks at differences
  std::int64_t wall = kBase;
  SleepSample sample{std::uint64_t{50 * kSec}, 4};

  // Moves both clocks: the monotonic one by `ns`, the wall clock by `wall_sec` (by whole seconds of `ns` when
  // not given).
  void advance(std::uint64_t ns, std::optional<std::int64_t> wall_sec = std::nullopt) {
    mono += ns;
    wall += wall_sec ? *wall_sec : static_cast<std::int64_t>(ns / kSec);
  }
  // What the shell does at every beat: hand over the sample, then tick.
  TickOutcome tick() {
    rt.observe_sleep(sample);
    auto outcome = rt.tick(store, mono, at(wall));
    if (!outcome) throw std::runtime_error(outcome.error().message());
    return *outcome;
  }
  TimerSnapshot start(std::optional<std::int64_t> target = std::nullopt) {
    rt.observe_sleep(sample);
    auto started = rt.start_countdown(store, std::nullopt, mono, at(wall), target);
    if (!started) throw std::runtime_error(started.error().message());
    return *started;
  }
  records::ActiveFocus stored() {
    auto read = store.get_active_focus();
    if (!read || !*read) throw std::runtime_error("no stored focus");
    return **read;
  }
};

TEST_F(TimerTest, RunningTickCountsMonotonicSecondsAndCheckpointsEveryFiveSeconds) {
  const TimerSnapshot started = start();
  EXPECT_EQ(started.elapsed_sec, 0);
  EXPECT_EQ(started.checkpoint_interval_sec, 5);
  EXPECT_EQ(started.focus.status, ActiveFocusStatus::Running);

  std::vector<int> checkpointed_at;
  for (int second = 1; second <= 12; ++second) {
    advance(kSec);
    const TickOutcome outcome = tick();
    const auto* running = outcome.get_if<TickOutcome::Running>();
    ASSERT_NE(running, nullptr) << second;
    EXPECT_EQ(running->elapsed_sec, second);
    if (running->checkpointed) checkpointed_at.push_back(second);
  }
  EXPECT_EQ(checkpointed_at, (std::vector<int>{5, 10}));
  EXPECT_EQ(stored().checkpoint_end_at, at(kBase + 10));
  EXPECT_EQ(rt.snapshot()->elapsed_sec, 12);
}

TEST_F(TimerTest, FirstCheckpointIsTheFirstTickAtLeastFiveSecondsIn) {
  start();
  advance(4 * kSec);
  EXPECT_FALSE(tick().get_if<TickOutcome::Running>()->checkpointed);
  advance(kSec - 1, 0);  // 4.999999999 s after the segment began
  EXPECT_FALSE(tick().get_if<TickOutcome::Running>()->checkpointed);
  advance(1, 1);  // exactly 5 s
  EXPECT_TRUE(tick().get_if<TickOutcome::Running>()->checkpointed);
  advance(kSec / 2, 0);
  EXPECT_FALSE(tick().get_if<TickOutcome::Running>()->checkpointed);
  EXPECT_EQ(stored().checkpoint_end_at, at(kBase + 5));
}

// Each signal of a sleep or a clock fault at its exact threshold. The focus first runs for one accepted second;
// then one step of the clocks either is accepted or pauses the focus with the reason, closing the segment at the
// second counted so far and asking the person to acknowledge it.
struct ClockStep {
  const char* name;
  bool readings;       // suspended-time readings present
  std::uint64_t gap_ns;
  std::int64_t wall_sec;
  std::optional<PauseReason> pauses;
};

class ClockCheckTest : public TimerTest, public ::testing::WithParamInterface<ClockStep> {};

TEST_P(ClockCheckTest, StepIsAcceptedOrPausesAtItsThreshold) {
  const ClockStep& step = GetParam();
  if (!step.readings) sample.suspended_ns.reset();
  start();
  advance(kSec);
  ASSERT_TRUE(tick().is<TickOutcome::Running>());

  advance(step.gap_ns, step.wall_sec);
  const TickOutcome outcome = tick();
  if (!step.pauses) {
    ASSERT_TRUE(outcome.is<TickOutcome::Running>());
    EXPECT_EQ(outcome.get_if<TickOutcome::Running>()->elapsed_sec, 1 + static_cast<std::int64_t>(step.gap_ns / kSec));
    EXPECT_EQ(stored().status, ActiveFocusStatus::Running);
    return;
  }
  const auto* paused = outcome.get_if<TickOutcome::AutoPaused>();
  ASSERT_NE(paused, nullptr);
  EXPECT_EQ(paused->reason, *step.pauses);
  EXPECT_EQ(paused->snapshot.focus.status, ActiveFocusStatus::Paused);
  EXPECT_EQ(paused->snapshot.focus.pause_reason, *step.pauses);
  EXPECT_TRUE(paused->snapshot.focus.needs_recovery_ack);
  EXPECT_EQ(paused->snapshot.elapsed_sec, 1);
  ASSERT_EQ(paused->snapshot.focus.segments.size(), 1u);
  EXPECT_EQ(paused->snapshot.focus.segments[0].end_at, at(kBase + 1));
  EXPECT_EQ(stored(), paused->snapshot.focus);
  EXPECT_EQ(rt.anchor_sample(), std::nullopt);
  EXPECT_EQ(rt.pending_pause_reason(), std::nullopt);
}

constexpr std::uint64_t kMs = 1'000'000;
INSTANTIATE_TEST_SUITE_P(
    Thresholds, ClockCheckTest,
    ::testing::Values(
        ClockStep{"GapOfThreeSecondsWithoutReadings", false, 3 * kSec, 3, std::nullopt},
        ClockStep{"GapJustOverThreeSecondsWithoutReadings", false, 3 * kSec + 1, 3, PauseReason::Sleep},
        ClockStep{"GapJustUnderElevenSecondsWithReadings", true, 11 * kSec - 1, 10, std::nullopt},
        ClockStep{"GapOfElevenSecondsWithReadings", true, 11 * kSec, 10, PauseReason::Sleep},
        ClockStep{"WallTenSecondsAhead", true, 10 * kSec, 10, std::nullopt},
        ClockStep{"WallElevenSecondsAhead", true, 10 * kSec, 11, PauseReason::Sleep},
        // A wall clock behind the last tick is tolerated up to 2 s only while the monotonic step stays under 1 s;
        // with a whole second of monotonic time the two clocks already disagree by 3 s.
        ClockStep{"WallTwoSecondsBehindWithinASecond", true, 900 * kMs, -2, std::nullopt},
        ClockStep{"WallThreeSecondsBehindWithinASecond", true, 900 * kMs, -3, PauseReason::ClockAnomaly},
        ClockStep{"WallTwoSecondsBehindAfterASecond", true, kSec, -2, PauseReason::ClockAnomaly},
        ClockStep{"ClocksDisagreeByTwoSeconds", true, kSec, 3, std::nullopt},
        ClockStep{"ClocksDisagreeByThreeSeconds", true, kSec, 4, PauseReason::ClockAnomaly},
        ClockStep{"WallStandsStillForTwoSeconds", true, 2 * kSec, 0, std::nullopt},
        ClockStep{"WallStandsStillForThreeSeconds", true, 3 * kSec, 0, PauseReason::ClockAnomaly}),
    [](const ::testing::TestParamInfo<ClockStep>& info) { return std::string(info.param.name); });

TEST_F(TimerTest, MonotonicClockGoingBackIsAnAnomaly) {
  start();
  advance(2 * kSec);
  ASSERT_TRUE(tick().is<TickOutcome::Running>());
  mono -= 1;
  const TickOutcome outcome = tick();
  ASSERT_TRUE(outcome.is<TickOutcome::AutoPaused>());
  EXPECT_EQ(outcome.get_if<TickOutcome::AutoPaused>()->reason, PauseReason::ClockAnomaly);
  EXPECT_EQ(outcome.get_if<TickOutcome::AutoPaused>()->snapshot.elapsed_sec, 2);
}

TEST_F(TimerTest, LongGapSleepsWhenSegmentBeganWithoutSuspendedReading) {
  sample.suspended_ns.reset();
  start();
  sample.suspended_ns = 50 * kSec;  // readings become available after the segment began
  advance(kSec);
  ASSERT_TRUE(tick().is<TickOutcome::Running>());
  advance(3 * kSec, 3);
  ASSERT_TRUE(tick().is<TickOutcome::Running>());
  advance(3 * kSec + 1, 3);
  const TickOutcome outcome = tick();
  ASSERT_TRUE(outcome.is<TickOutcome::AutoPaused>());
  EXPECT_EQ(outcome.get_if<TickOutcome::AutoPaused>()->reason, PauseReason::Sleep);
}

TEST_F(TimerTest, SuspendedTimeDriftSinceSegmentStartRaisesSleep) {
  for (const std::int64_t drift : {100'000'000LL, -100'000'000LL}) {
    const std::uint64_t base = *sample.suspended_ns;
    start();
    sample.suspended_ns = base + drift;
    advance(kSec);
    EXPECT_TRUE(tick().is<TickOutcome::Running>()) << drift;
    EXPECT_EQ(rt.pending_pause_reason(), std::nullopt);
    ASSERT_TRUE(rt.discard(store));
    sample.suspended_ns = base;
  }
  for (const std::int64_t drift : {100'000'001LL, -100'000'001LL}) {
    const std::uint64_t base = *sample.suspended_ns;
    start();
    advance(kSec);
    ASSERT_TRUE(tick().is<TickOutcome::Running>());
    sample.suspended_ns = base + drift;
    rt.observe_sleep(sample);
    EXPECT_EQ(rt.pending_pause_reason(), PauseReason::Sleep) << drift;
    const TickOutcome outcome = tick();
    ASSERT_TRUE(outcome.is<TickOutcome::AutoPaused>()) << drift;
    EXPECT_EQ(outcome.get_if<TickOutcome::AutoPaused>()->reason, PauseReason::Sleep);
    ASSERT_TRUE(rt.discard(store));
    sample.suspended_ns = base;
  }
}

TEST_F(TimerTest, ChangedWakeGenerationPausesAtNextTickWithCountOfLastAcceptedTick) {
  start();
  advance(3 * kSec);
  ASSERT_TRUE(tick().is<TickOutcome::Running>());
  advance(700 * kMs, 0);
  sample.wake_generation += 1;
  const TickOutcome outcome = tick();  // no whole second passed, no clock disagreement
  const auto* paused = outcome.get_if<TickOutcome::AutoPaused>();
  ASSERT_NE(paused, nullptr);
  EXPECT_EQ(paused->reason, PauseReason::Sleep);
  EXPECT_EQ(paused->snapshot.elapsed_sec, 3);
  ASSERT_EQ(paused->snapshot.focus.segments.size(), 1u);
  EXPECT_EQ(paused->snapshot.focus.segments[0].end_at, at(kBase + 3));
}

TEST_F(TimerTest, CountdownStopsCountingAtItsTargetButKeepsRunning) {
  start(3);
  for (int second = 1; second <= 7; ++second) {
    advance(kSec);
    const TickOutcome outcome = tick();
    ASSERT_TRUE(outcome.is<TickOutcome::Running>());
    EXPECT_EQ(outcome.get_if<TickOutcome::Running>()->elapsed_sec, std::min(second, 3));
  }
  EXPECT_EQ(rt.snapshot()->elapsed_sec, 3);
  EXPECT_EQ(stored().status, ActiveFocusStatus::Running);
  EXPECT_EQ(stored().checkpoint_end_at, at(kBase + 3));
}

TEST_F(TimerTest, TickWithoutFocusOrWhilePausedDoesNothing) {
  EXPECT_TRUE(tick().is<TickOutcome::NoFocus>());
  EXPECT_EQ(rt.snapshot(), std::nullopt);
  start();
  advance(2 * kSec);
  ASSERT_TRUE(rt.pause(store, PauseReason::User, false, mono, at(wall)));
  const records::ActiveFocus before = stored();
  advance(30 * kSec);
  EXPECT_TRUE(tick().is<TickOutcome::NotRunning>());
  EXPECT_EQ(stored(), before);
}

TEST_F(TimerTest, StartWhileFocusExistsFailsAndLeavesRuntimeUnchanged) {
  start();
  advance(2 * kSec);
  tick();
  const auto before = rt.snapshot();
  EXPECT_TRUE(fails_with(rt.start(store, std::nullopt, mono, at(wall)), Error::ActiveFocusExists));
  EXPECT_EQ(rt.snapshot()->focus, before->focus);
  EXPECT_EQ(rt.snapshot()->elapsed_sec, 2);

  FocusTimerRuntime other;  // the pomodoro's runtime sees the same single row
  EXPECT_TRUE(fails_with(other.start_countdown(store, std::nullopt, mono, at(wall), 1500), Error::ActiveFocusExists));
  EXPECT_EQ(other.snapshot(), std::nullopt);
}

TEST_F(TimerTest, OperationsWithoutFocusAreNotFound) {
  EXPECT_TRUE(fails_with(rt.pause(store, PauseReason::User, false, mono, at(wall)), Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(rt.resume(store, mono, at(wall)), Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(rt.discard(store), Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(rt.acknowledge_recovery(store), Error::NotFound, "active focus"));
  EXPECT_TRUE(fails_with(rt.finish(store, std::nullopt, mono, at(wall)), Error::NotFound, "active focus"));
}

TEST_F(TimerTest, PauseResumeFinishFlow) {
  start();
  for (int second = 1; second <= 30; ++second) {
    advance(kSec);
    ASSERT_TRUE(tick().is<TickOutcome::Running>());
  }
  advance(400 * kMs, 0);
  // The pause counts the monotonic seconds at its own moment.
  auto paused = rt.pause(store, PauseReason::User, false, mono, at(wall));
  ASSERT_TRUE(paused) << paused.error();
  EXPECT_EQ(paused->elapsed_sec, 30);
  EXPECT_EQ(paused->focus.pause_reason, PauseReason::User);
  EXPECT_FALSE(paused->focus.needs_recovery_ack);

  // Pausing again succeeds and keeps the stored reason.
  auto again = rt.pause(store, PauseReason::AppQuit, true, mono, at(wall));
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->focus.pause_reason, PauseReason::User);
  EXPECT_EQ(again->elapsed_sec, 30);

  advance(600 * kSec);
  auto resumed = rt.resume(store, mono, at(wall));
  ASSERT_TRUE(resumed) << resumed.error();
  EXPECT_EQ(resumed->focus.status, ActiveFocusStatus::Running);
  EXPECT_EQ(resumed->elapsed_sec, 30);
  for (int second = 1; second < 20; ++second) {
    advance(kSec);
    tick();
  }
  advance(kSec);
  auto synced = rt.sync_with_clocks(store, mono, at(wall));
  ASSERT_TRUE(synced && *synced);
  EXPECT_EQ((*synced)->elapsed_sec, 50);
  EXPECT_EQ(stored().checkpoint_end_at, at(kBase + 630 + 20));

  advance(7 * kSec);
  const Uuid id = rt.active()->logical_session_id;
  auto settled = rt.finish(store, std::nullopt, mono, at(wall));
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(settled->logical_session_id, id);
  EXPECT_EQ(settled->segment_count, 2);
  EXPECT_EQ(settled->total_duration_sec, 57);
  EXPECT_EQ(rt.snapshot(), std::nullopt);
  EXPECT_EQ(store.get_active_focus().value(), std::nullopt);

  // Settling the same id again returns the stored receipt and writes nothing.
  auto repeat = rt.finish(store, id, mono + 5 * kSec, at(wall + 5));
  ASSERT_TRUE(repeat) << repeat.error();
  EXPECT_EQ(*repeat, *settled);
  EXPECT_EQ(count("focus_sessions"), 2);
}

TEST_F(TimerTest, PauseDuringClockAnomalyRecordsTheAnomaly) {
  start();
  advance(4 * kSec);
  tick();
  advance(kSec, -5);  // the wall clock was set back
  auto paused = rt.pause(store, PauseReason::User, false, mono, at(wall));
  ASSERT_TRUE(paused) << paused.error();
  EXPECT_EQ(paused->focus.pause_reason, PauseReason::ClockAnomaly);
  EXPECT_TRUE(paused->focus.needs_recovery_ack);
  EXPECT_EQ(paused->elapsed_sec, 4);
}

TEST_F(TimerTest, FinishAfterDetectedSleepCountsOnlyUpToLastAcceptedTick) {
  start();
  advance(6 * kSec);
  tick();
  advance(3600 * kSec);  // the machine slept through an hour
  auto settled = rt.finish(store, std::nullopt, mono, at(wall));
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(settled->total_duration_sec, 6);
}

TEST_F(TimerTest, DiscardAndAcknowledge) {
  start();
  advance(2 * kSec);
  sample.wake_generation += 4;
  ASSERT_TRUE(tick().is<TickOutcome::AutoPaused>());
  EXPECT_TRUE(rt.snapshot()->focus.needs_recovery_ack);
  auto acknowledged = rt.acknowledge_recovery(store);
  ASSERT_TRUE(acknowledged) << acknowledged.error();
  EXPECT_FALSE(acknowledged->focus.needs_recovery_ack);
  EXPECT_EQ(acknowledged->focus.status, ActiveFocusStatus::Paused);
  ASSERT_TRUE(rt.discard(store));
  EXPECT_EQ(rt.snapshot(), std::nullopt);
  EXPECT_EQ(store.get_active_focus().value(), std::nullopt);
  EXPECT_EQ(count("focus_sessions"), 0);
}

// A store that refuses every update of the active focus until the blocker is dropped.
constexpr const char* kBlockUpdates =
    "CREATE TEMP TRIGGER block_focus BEFORE UPDATE ON active_focus BEGIN SELECT RAISE(ABORT, 'blocked'); END";

TEST_F(TimerTest, FailedAutomaticPauseStaysPendingAndIsRetried) {
  start();
  advance(2 * kSec);
  tick();
  ASSERT_EQ(t.exec(kBlockUpdates), "");
  sample.wake_generation += 4;
  rt.observe_sleep(sample);
  advance(kSec);
  EXPECT_TRUE(fails_with(rt.tick(store, mono, at(wall)), Error::Sqlite));
  EXPECT_EQ(rt.pending_pause_reason(), PauseReason::Sleep);
  EXPECT_EQ(stored().status, ActiveFocusStatus::Running);

  ASSERT_EQ(t.exec("DROP TRIGGER block_focus"), "");
  advance(kSec);
  const TickOutcome outcome = tick();
  ASSERT_TRUE(outcome.is<TickOutcome::AutoPaused>());
  EXPECT_EQ(outcome.get_if<TickOutcome::AutoPaused>()->reason, PauseReason::Sleep);
  EXPECT_EQ(outcome.get_if<TickOutcome::AutoPaused>()->snapshot.elapsed_sec, 2);
}

TEST_F(TimerTest, FailedCheckpointIsWrittenByTheNextTick) {
  start();
  advance(4 * kSec);
  tick();
  ASSERT_EQ(t.exec(kBlockUpdates), "");
  advance(kSec);
  EXPECT_TRUE(fails_with(rt.tick(store, mono, at(wall)), Error::Sqlite));
  ASSERT_EQ(t.exec("DROP TRIGGER block_focus"), "");
  advance(kSec);
  const TickOutcome outcome = tick();
  ASSERT_TRUE(outcome.is<TickOutcome::Running>());
  EXPECT_TRUE(outcome.get_if<TickOutcome::Running>()->checkpointed);
  EXPECT_EQ(stored().checkpoint_end_at, at(kBase + 6));
}

TEST_F(TimerTest, FocusPausedBeforeQuitComesBackPausedAndResumes) {
  auto nothing = rt.attach_on_startup(store, at(wall));
  ASSERT_TRUE(nothing) << nothing.error();
  EXPECT_EQ(*nothing, std::nullopt);

  start();
  for (int second = 1; second <= 8; ++second) {
    advance(kSec);
    tick();
  }
  ASSERT_TRUE(rt.pause(store, PauseReason::User, false, mono, at(wall)));

  FocusTimerRuntime after_restart;
  advance(3600 * kSec);
  auto attached = after_restart.attach_on_startup(store, at(wall));
  ASSERT_TRUE(attached && *attached);
  EXPECT_EQ((*attached)->elapsed_sec, 8);
  EXPECT_EQ((*attached)->focus.pause_reason, PauseReason::User);
  EXPECT_FALSE((*attached)->focus.needs_recovery_ack);
  EXPECT_TRUE(after_restart.tick(store, mono, at(wall))->is<TickOutcome::NotRunning>());

  after_restart.observe_sleep(sample);
  ASSERT_TRUE(after_restart.resume(store, mono, at(wall)));
  advance(2 * kSec);
  after_restart.observe_sleep(sample);
  auto ticked = after_restart.tick(store, mono, at(wall));
  ASSERT_TRUE(ticked && ticked->is<TickOutcome::Running>());
  EXPECT_EQ(ticked->get_if<TickOutcome::Running>()->elapsed_sec, 10);
}

// A crash at any moment loses at most the time since the last checkpoint: under 5 s with one tick a second.
TEST_F(TimerTest, CrashAfterCheckpointRecoversWithAtMostFiveSecondsLost) {
  for (int crash_after = 1; crash_after <= 16; ++crash_after) {
    SCOPED_TRACE(crash_after);
    FocusTimerRuntime running;
    running.observe_sleep(sample);
    ASSERT_TRUE(running.start(store, std::nullopt, mono, at(wall)));
    const std::int64_t started_wall = wall;
    for (int second = 1; second <= crash_after; ++second) {
      advance(kSec);
      running.observe_sleep(sample);
      ASSERT_TRUE(running.tick(store, mono, at(wall)));
    }
    // The process dies: the runtime is gone and the database is opened afresh at the next start.
    auto reopened = store::Store::open(t.path, tesmo_test::zone("UTC"));
    ASSERT_TRUE(reopened) << reopened.error();
    t.store = std::move(*reopened);
    advance(90 * kSec);

    FocusTimerRuntime after_restart;
    auto attached = after_restart.attach_on_startup(store, at(wall));
    ASSERT_TRUE(attached && *attached);
    const TimerSnapshot& snap = **attached;
    EXPECT_EQ(snap.focus.status, ActiveFocusStatus::Paused);
    EXPECT_EQ(snap.focus.pause_reason, PauseReason::CrashRecovery);
    EXPECT_TRUE(snap.focus.needs_recovery_ack);
    EXPECT_EQ(snap.elapsed_sec, snap.focus.confirmed_segments_sec());
    EXPECT_EQ(snap.elapsed_sec, crash_after / 5 * 5);
    EXPECT_LE(crash_after - snap.elapsed_sec, 5);
    EXPECT_EQ(snap.focus.started_at, at(started_wall));
    EXPECT_EQ(after_restart.anchor_sample(), std::nullopt);
    ASSERT_TRUE(after_restart.discard(store));
  }
}

}  // namespace
}  // namespace tesmo_core::timer
