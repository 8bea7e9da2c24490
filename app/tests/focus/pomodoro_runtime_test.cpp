// The pomodoro runtime against a real store and a simulated clock: configuration, the round cycle, sleep and
// clock jumps, settlement into history, the retry guard after a failed notice write, and recovery.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "focus/model/pomodoro_runtime.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using pomodoro::PomodoroConfigDto;
using pomodoro::PomodoroPhase;
using pomodoro::PomodoroRuntime;
using pomodoro::PomodoroStatus;
using pomodoro::PomodoroTickOutcome;
using tesmo_core::PauseReason;
using tesmo_core::Uuid;
using tesmo_core::time::Timestamp;

constexpr std::uint64_t kSec = 1'000'000'000;
// 2025-06-02 10:00 in Asia/Shanghai.
constexpr std::int64_t kWallBase = 1748829600;

// The three clocks of the machine as the shell samples them: monotonic (stops in sleep), suspended time and the
// wake generation (two transitions per sleep), and the wall clock, which may also jump.
struct SimClock {
  std::uint64_t mono = 10 * kSec;
  std::uint64_t suspended = 0;
  std::uint64_t generation = 0;
  std::int64_t wall = kWallBase;

  void advance(std::int64_t sec) {
    mono += static_cast<std::uint64_t>(sec) * kSec;
    wall += sec;
  }
  void sleep(std::int64_t sec) {
    suspended += static_cast<std::uint64_t>(sec) * kSec;
    wall += sec;
    generation += 2;
  }
  Timestamp now() const { return *Timestamp::create(wall); }
};

struct PomodoroRuntimeTest : ::testing::Test {
  tesmo_test::TempDir dir;
  tesmo_core::store::Store store = open_store();
  SimClock clock;
  PomodoroRuntime runtime;
  Uuid task_id = make_task("Write the report");

  tesmo_core::store::Store open_store() {
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto opened = tesmo_core::store::Store::open(dir.path() / "tesmo.sqlite3", *zone);
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::move(*opened);
  }

  Uuid make_task(const std::string& title) {
    auto project = store.ensure_default_project(*Timestamp::create(kWallBase - 3600));
    tesmo_core::NewTask task;
    task.title = title;
    task.project_id = project->id;
    task.created_at = *Timestamp::create(kWallBase - 3600);
    return *store.create_task_with_tags(task, {});
  }

  // What AppCore::sample_timer_clock does for the pomodoro before every operation.
  std::uint64_t sample() {
    runtime.observe_clock_sample({clock.suspended, clock.generation}, clock.mono);
    return clock.mono;
  }

  void configure(PomodoroConfigDto config) { ASSERT_TRUE(runtime.save_config(store, config)); }

  PomodoroTickOutcome tick() {
    const std::uint64_t mono = sample();
    auto outcome = runtime.tick(store, mono, clock.now());
    EXPECT_TRUE(outcome) << outcome.error();
    return outcome.value_or(PomodoroTickOutcome::Unchanged);
  }

  // One-second beats until the phase settles; the number of beats taken.
  int tick_until_settled(int limit) {
    for (int beat = 1; beat <= limit; ++beat) {
      clock.advance(1);
      if (tick() == PomodoroTickOutcome::Settled) return beat;
    }
    return -1;
  }

  void start(PomodoroPhase phase, std::optional<Uuid> task = std::nullopt) {
    const std::uint64_t mono = sample();
    auto started = runtime.start_phase(store, phase, task, mono, clock.now());
    ASSERT_TRUE(started) << started.error();
  }

  pomodoro::PomodoroStateDto dto() {
    const std::uint64_t mono = sample();
    return runtime.to_dto(store, mono, clock.now());
  }

  std::int64_t focused_sec_today() {
    auto sessions = store.focus_sessions_window(clock.now(), 1);
    std::int64_t total = 0;
    for (const auto& session : *sessions) total += session.duration_sec;
    return total;
  }
};

PomodoroConfigDto short_config(std::uint32_t rounds = 4, bool auto_break = false, bool auto_work = false) {
  // Work 1 min, short break 1 min, long break 5 min: a round takes minutes, not hours, of simulated beats.
  return PomodoroConfigDto{1, 1, 5, rounds, auto_break, auto_work};
}

// ---- configuration

TEST_F(PomodoroRuntimeTest, StoredConfigurationIsReadStrictlyAndClamped) {
  struct Case {
    const char* stored;
    PomodoroConfigDto expected;
  };
  const PomodoroConfigDto defaults{};
  const Case cases[] = {
      {R"({"workMinutes":50,"shortBreakMinutes":10,"longBreakMinutes":20,"roundsPerLongBreak":3,"autoStartBreak":true,"autoStartWork":false})",
       {50, 10, 20, 3, true, false}},
      // Clamps, not refusals.
      {R"({"workMinutes":0,"shortBreakMinutes":0,"longBreakMinutes":3,"roundsPerLongBreak":1,"autoStartBreak":false,"autoStartWork":true})",
       {1, 1, 5, 2, false, true}},
      {R"({"workMinutes":500,"shortBreakMinutes":31,"longBreakMinutes":61,"roundsPerLongBreak":9,"autoStartBreak":false,"autoStartWork":false})",
       {120, 30, 60, 8, false, false}},
      // Unknown keys are ignored; the array form gives the fields by position.
      {R"({"theme":"x","workMinutes":30,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":false,"autoStartWork":false})",
       {30, 5, 15, 4, false, false}},
      {R"([30,6,16,5,true,true])", {30, 6, 16, 5, true, true}},
      // One bad field makes the whole record fall back to every default.
      {R"({"workMinutes":30,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":false})", defaults},
      {R"({"workMinutes":-1,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":false,"autoStartWork":false})", defaults},
      {R"({"workMinutes":30.0,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":false,"autoStartWork":false})", defaults},
      {R"({"workMinutes":4294967296,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":false,"autoStartWork":false})", defaults},
      {R"({"workMinutes":30,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":1,"autoStartWork":false})", defaults},
      {R"({"workMinutes":30,"workMinutes":31,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":false,"autoStartWork":false})", defaults},
      {R"({"workMinutes":30,"shortBreakMinutes":5,"longBreakMinutes":15,"roundsPerLongBreak":4,"autoStartBreak":false,"autoStartWork":false} x)", defaults},
      {"not json", defaults},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(store.set_metadata("pomodoro_config", c.stored));
    EXPECT_EQ(PomodoroRuntime::load_config(store), c.expected) << c.stored;
  }
}

TEST_F(PomodoroRuntimeTest, SavedConfigurationIsClampedStoredAndTakesTheIdleTargetAtOnce) {
  ASSERT_TRUE(runtime.save_config(store, PomodoroConfigDto{0, 45, 2, 1, true, false}));
  EXPECT_EQ(runtime.config, (PomodoroConfigDto{1, 30, 5, 2, true, false}));
  EXPECT_EQ(runtime.target_sec, 60);
  auto stored = store.get_metadata("pomodoro_config");
  EXPECT_EQ(**stored,
            R"({"workMinutes":1,"shortBreakMinutes":30,"longBreakMinutes":5,"roundsPerLongBreak":2,"autoStartBreak":true,"autoStartWork":false})");
  EXPECT_EQ(PomodoroRuntime::fresh(store).config, runtime.config);
  EXPECT_EQ(PomodoroRuntime::fresh(store).target_sec, 60);

  // A running phase keeps its length; the next one takes the new one.
  start(PomodoroPhase::ShortBreak);
  ASSERT_TRUE(runtime.save_config(store, PomodoroConfigDto{1, 2, 5, 2, false, false}));
  EXPECT_EQ(runtime.target_sec, 30 * 60);
}

// ---- the round

TEST_F(PomodoroRuntimeTest, AWholeRoundCycleCountsRoundsAndEndsInALongBreak) {
  configure(short_config(2));
  struct Step {
    PomodoroPhase run;
    PomodoroPhase next;
    std::uint32_t round_after;
  };
  const Step steps[] = {
      {PomodoroPhase::Work, PomodoroPhase::ShortBreak, 1},
      {PomodoroPhase::ShortBreak, PomodoroPhase::Work, 2},
      {PomodoroPhase::Work, PomodoroPhase::LongBreak, 2},
      {PomodoroPhase::LongBreak, PomodoroPhase::Work, 1},
  };
  for (const Step& step : steps) {
    start(step.run, std::optional<Uuid>(task_id));
    const int beats = tick_until_settled(400);
    EXPECT_EQ(beats, step.run == PomodoroPhase::LongBreak ? 300 : 60) << pomodoro::phase_text(step.run);
    EXPECT_EQ(runtime.status, PomodoroStatus::AwaitingNext);
    EXPECT_EQ(runtime.phase, step.next);
    EXPECT_EQ(runtime.round_index, step.round_after);
    EXPECT_EQ(runtime.last_completed_phase, step.run);
    EXPECT_FALSE(runtime.phase_id);
    EXPECT_EQ(runtime.target_sec, step.next == PomodoroPhase::LongBreak ? 300 : 60);
    EXPECT_EQ(runtime.elapsed_sec, 0);
  }
  // Two work phases of a minute each became focus history, each ending with a pending completion notice.
  EXPECT_EQ(focused_sec_today(), 120);
  EXPECT_EQ(dto().completed_today, 2u);
  EXPECT_TRUE(*store.pending_completion_notice());
  EXPECT_FALSE(store.get_active_focus()->has_value());
}

TEST_F(PomodoroRuntimeTest, LoweringTheRoundsBelowTheCurrentRoundLeadsToALongBreak) {
  configure(short_config(4));
  runtime.round_index = 3;
  ASSERT_TRUE(runtime.save_config(store, short_config(2)));
  start(PomodoroPhase::Work);
  ASSERT_EQ(tick_until_settled(70), 60);
  EXPECT_EQ(runtime.phase, PomodoroPhase::LongBreak);
  // A short break ending at the last round wraps to round 1.
  runtime.phase = PomodoroPhase::ShortBreak;
  runtime.round_index = 2;
  start(PomodoroPhase::ShortBreak);
  ASSERT_EQ(tick_until_settled(70), 60);
  EXPECT_EQ(runtime.round_index, 1u);
}

TEST_F(PomodoroRuntimeTest, AutoStartRunsTheNextPhaseAgainstTheBoundTask) {
  configure(short_config(4, true, true));
  start(PomodoroPhase::Work, std::optional<Uuid>(task_id));
  ASSERT_EQ(tick_until_settled(70), 60);
  EXPECT_EQ(runtime.phase, PomodoroPhase::ShortBreak);
  EXPECT_EQ(runtime.status, PomodoroStatus::Running);
  EXPECT_TRUE(runtime.phase_id);
  EXPECT_EQ(runtime.last_completed_phase, std::nullopt);  // cleared when a phase starts
  ASSERT_EQ(tick_until_settled(70), 60);
  EXPECT_EQ(runtime.phase, PomodoroPhase::Work);
  EXPECT_EQ(runtime.status, PomodoroStatus::Running);
  EXPECT_EQ(runtime.round_index, 2u);
  auto active = store.get_active_focus();
  ASSERT_TRUE(active->has_value());
  EXPECT_EQ((*active)->task_id, task_id);
  EXPECT_EQ((*active)->logical_session_id, *runtime.phase_id);
  EXPECT_EQ((*active)->target_sec, 60);
}

TEST_F(PomodoroRuntimeTest, AFailedAutoStartLeavesTheSettledStateAwaitingWithReasonUser) {
  configure(short_config(4, false, true));
  start(PomodoroPhase::ShortBreak);
  // Something else holds the one active focus when the break ends: the work phase cannot start.
  ASSERT_TRUE(store.start_active_focus_with_target(std::nullopt, clock.now(), std::nullopt));
  for (int i = 0; i < 59; ++i) {
    clock.advance(1);
    ASSERT_EQ(tick(), PomodoroTickOutcome::Ticked);
  }
  clock.advance(1);
  const std::uint64_t mono = sample();
  auto outcome = runtime.tick(store, mono, clock.now());
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "an active focus session is already in progress");
  EXPECT_EQ(runtime.status, PomodoroStatus::AwaitingNext);
  EXPECT_EQ(runtime.phase, PomodoroPhase::Work);
  EXPECT_EQ(runtime.round_index, 2u);
  EXPECT_EQ(runtime.pause_reason, PauseReason::User);
}

TEST_F(PomodoroRuntimeTest, FinishingWorkEarlyRecordsTheTimeWithoutANoticeAndMovesOn) {
  configure(short_config());
  start(PomodoroPhase::Work);
  for (int i = 0; i < 20; ++i) {
    clock.advance(1);
    tick();
  }
  const std::uint64_t mono = sample();
  auto settled = runtime.settle_phase(store, mono, clock.now(), false);
  ASSERT_TRUE(settled) << settled.error();
  EXPECT_EQ(*settled, PomodoroTickOutcome::Settled);
  EXPECT_EQ(runtime.phase, PomodoroPhase::ShortBreak);
  EXPECT_EQ(runtime.status, PomodoroStatus::AwaitingNext);
  EXPECT_EQ(focused_sec_today(), 20);
  EXPECT_FALSE(*store.pending_completion_notice());
  EXPECT_EQ(dto().completed_today, 0u);
  // Nothing runs any more: settling again does nothing.
  EXPECT_EQ(*runtime.settle_phase(store, mono, clock.now(), false), PomodoroTickOutcome::Unchanged);
}

TEST_F(PomodoroRuntimeTest, APausedWorkPhaseThatReachedItsTargetSettlesWithANotice) {
  configure(short_config());
  start(PomodoroPhase::Work);
  for (int i = 0; i < 60; ++i) {
    clock.advance(1);
    // Pause right at the target, before the beat that would settle it.
    if (i == 59) break;
    tick();
  }
  std::uint64_t mono = sample();
  ASSERT_TRUE(runtime.pause(store, PauseReason::User, mono, clock.now()));
  EXPECT_EQ(runtime.elapsed_sec, 60);
  EXPECT_EQ(runtime.status, PomodoroStatus::Paused);
  EXPECT_EQ(tick(), PomodoroTickOutcome::Unchanged);
  mono = sample();
  ASSERT_EQ(*runtime.settle_phase(store, mono, clock.now(), false), PomodoroTickOutcome::Settled);
  EXPECT_TRUE(*store.pending_completion_notice());
  EXPECT_EQ(focused_sec_today(), 60);
}

TEST_F(PomodoroRuntimeTest, SkippingAPendingBreakAdvancesTheRound) {
  configure(short_config(2));
  EXPECT_EQ(runtime.skip_pending_break(), std::unexpected(std::string("no_pending_pomodoro_break")));
  start(PomodoroPhase::Work);
  ASSERT_EQ(tick_until_settled(70), 60);
  ASSERT_TRUE(runtime.skip_pending_break());
  EXPECT_EQ(runtime.phase, PomodoroPhase::Work);
  EXPECT_EQ(runtime.status, PomodoroStatus::AwaitingNext);
  EXPECT_EQ(runtime.round_index, 2u);
  EXPECT_EQ(runtime.last_completed_phase, PomodoroPhase::Work);
  // Pending work is no break.
  EXPECT_EQ(runtime.skip_pending_break(), std::unexpected(std::string("no_pending_pomodoro_break")));
  // Starting work while a long break is pending leaves the round alone; skipping a long break resets it.
  start(PomodoroPhase::Work);
  ASSERT_EQ(tick_until_settled(70), 60);
  ASSERT_EQ(runtime.phase, PomodoroPhase::LongBreak);
  ASSERT_TRUE(runtime.skip_pending_break());
  EXPECT_EQ(runtime.round_index, 1u);
}

// ---- sleep, clock jumps, pauses

TEST_F(PomodoroRuntimeTest, SleepDuringABreakPausesItCountedUpToTheLastSampleBeforeTheSleep) {
  configure(short_config());
  start(PomodoroPhase::LongBreak);
  for (int i = 0; i < 30; ++i) {
    clock.advance(1);
    tick();
  }
  clock.sleep(600);
  clock.advance(1);  // the first sample after waking
  sample();
  EXPECT_EQ(runtime.status, PomodoroStatus::Paused);
  EXPECT_EQ(runtime.pause_reason, PauseReason::Sleep);
  EXPECT_EQ(runtime.elapsed_sec, 30);
  EXPECT_FALSE(runtime.break_clock_running);
  // The break does not grow while paused, and resumes from the same point.
  clock.advance(100);
  EXPECT_EQ(dto().elapsed_sec, 30);
  std::uint64_t mono = sample();
  ASSERT_TRUE(runtime.resume(store, mono, clock.now()));
  clock.advance(5);
  EXPECT_EQ(dto().elapsed_sec, 35);
  EXPECT_EQ(dto().remaining_sec, 300 - 35);
  EXPECT_EQ(dto().pause_reason, std::nullopt);
}

TEST_F(PomodoroRuntimeTest, SleepDuringWorkIsPausedByTheCountdownWithAcknowledgementNeeded) {
  configure(short_config());
  start(PomodoroPhase::Work, std::optional<Uuid>(task_id));
  for (int i = 0; i < 12; ++i) {
    clock.advance(1);
    tick();
  }
  clock.sleep(600);
  clock.advance(1);
  EXPECT_EQ(tick(), PomodoroTickOutcome::Ticked);
  EXPECT_EQ(runtime.status, PomodoroStatus::Paused);
  EXPECT_EQ(runtime.pause_reason, PauseReason::Sleep);
  EXPECT_EQ(runtime.elapsed_sec, 12);
  auto active = store.get_active_focus();
  EXPECT_EQ((*active)->pause_reason, PauseReason::Sleep);
  EXPECT_TRUE((*active)->needs_recovery_ack);
  EXPECT_EQ(dto().elapsed_sec, 12);
  // Resuming goes on from there and the phase still ends at its target.
  std::uint64_t mono = sample();
  ASSERT_TRUE(runtime.resume(store, mono, clock.now()));
  EXPECT_EQ(tick_until_settled(60), 48);
  EXPECT_EQ(focused_sec_today(), 60);
}

TEST_F(PomodoroRuntimeTest, AWallClockJumpDuringWorkPausesItAsAClockAnomaly) {
  for (std::int64_t jump : {3600, -5}) {
    PomodoroRuntime fresh(short_config());
    runtime = std::move(fresh);
    start(PomodoroPhase::Work);
    for (int i = 0; i < 3; ++i) {
      clock.advance(1);
      tick();
    }
    clock.wall += jump;
    clock.advance(1);
    EXPECT_EQ(tick(), PomodoroTickOutcome::Ticked);
    EXPECT_EQ(runtime.status, PomodoroStatus::Paused) << jump;
    EXPECT_EQ(runtime.pause_reason, PauseReason::ClockAnomaly) << jump;
    EXPECT_TRUE((*store.get_active_focus())->needs_recovery_ack);
    ASSERT_TRUE(runtime.reset(store));
    EXPECT_FALSE(store.get_active_focus()->has_value());
  }
}

TEST_F(PomodoroRuntimeTest, AWallClockJumpDuringABreakDoesNotStallIt) {
  configure(short_config());
  start(PomodoroPhase::ShortBreak);
  clock.advance(10);
  tick();
  clock.wall -= 3600;
  EXPECT_EQ(tick_until_settled(60), 50);
  clock.wall += 7200;
  start(PomodoroPhase::Work);
  EXPECT_EQ(runtime.status, PomodoroStatus::Running);
}

TEST_F(PomodoroRuntimeTest, PauseAndResumeRules) {
  configure(short_config());
  std::uint64_t mono = sample();
  // Not running: pause succeeds without change; resume is refused.
  ASSERT_TRUE(runtime.pause(store, PauseReason::User, mono, clock.now()));
  EXPECT_EQ(runtime.status, PomodoroStatus::Idle);
  EXPECT_EQ(runtime.resume(store, mono, clock.now()), std::unexpected(std::string("invalid:pomodoro not paused")));

  start(PomodoroPhase::Work);
  clock.advance(7);
  tick();
  mono = sample();
  ASSERT_TRUE(runtime.pause(store, PauseReason::AppQuit, mono, clock.now()));
  EXPECT_EQ(runtime.pause_reason, PauseReason::AppQuit);
  EXPECT_EQ(runtime.elapsed_sec, 7);
  EXPECT_TRUE((*store.get_active_focus())->needs_recovery_ack);  // any reason but user asks for acknowledgement
  EXPECT_EQ(runtime.start_phase(store, PomodoroPhase::ShortBreak, std::nullopt, mono, clock.now()),
            std::unexpected(std::string("active_focus_exists")));

  // A break pause closes its running stretch.
  ASSERT_TRUE(runtime.reset(store));
  start(PomodoroPhase::ShortBreak);
  clock.advance(9);
  mono = sample();
  ASSERT_TRUE(runtime.pause(store, PauseReason::User, mono, clock.now()));
  EXPECT_EQ(runtime.elapsed_sec, 9);
  EXPECT_EQ(runtime.pause_reason, PauseReason::User);
  clock.advance(50);
  EXPECT_EQ(dto().elapsed_sec, 9);
}

TEST_F(PomodoroRuntimeTest, ResetDiscardsTheCountdownAndKeepsRoundAndTasks) {
  configure(short_config());
  const Uuid second = make_task("Review");
  runtime.attach_task(second);
  runtime.round_index = 3;
  start(PomodoroPhase::Work, std::optional<Uuid>(task_id));
  clock.advance(30);
  tick();
  ASSERT_TRUE(runtime.reset(store));
  EXPECT_FALSE(store.get_active_focus()->has_value());
  EXPECT_EQ(focused_sec_today(), 0);
  EXPECT_EQ(runtime.phase, PomodoroPhase::Idle);
  EXPECT_EQ(runtime.status, PomodoroStatus::Idle);
  EXPECT_EQ(runtime.round_index, 3u);
  EXPECT_EQ(runtime.bound_task_id, task_id);
  EXPECT_EQ(runtime.attached_task_ids, (std::vector<Uuid>{second, task_id}));
  EXPECT_EQ(runtime.target_sec, 60);
  EXPECT_FALSE(runtime.phase_id);
}

// ---- the retry guard

TEST_F(PomodoroRuntimeTest, AFailedNoticeWriteKeepsThePhaseAndRetriesAfterFiveSeconds) {
  configure(short_config());
  start(PomodoroPhase::Work);
  const Uuid phase = *runtime.phase_id;
  // A notice row that already exists makes the notice insert fail, and the whole settlement rolls back.
  ASSERT_TRUE(store.set_metadata("completion_notice:" + phase.text(), "presented"));
  for (int i = 0; i < 59; ++i) {
    clock.advance(1);
    tick();
  }
  clock.advance(1);
  std::uint64_t mono = sample();
  auto failed = runtime.tick(store, mono, clock.now());
  ASSERT_FALSE(failed);
  EXPECT_TRUE(failed.error().starts_with("completion notice write failed: ")) << failed.error();
  ASSERT_TRUE(runtime.retry_guard);
  EXPECT_EQ(runtime.retry_guard->phase_id, phase);
  EXPECT_EQ(runtime.retry_guard->until_mono_ns, mono + 5 * kSec);
  EXPECT_EQ(runtime.status, PomodoroStatus::Running);
  EXPECT_EQ(runtime.phase_id, phase);
  EXPECT_TRUE(store.get_active_focus()->has_value());
  EXPECT_EQ(focused_sec_today(), 0);

  for (int i = 0; i < 4; ++i) {
    clock.advance(1);
    EXPECT_EQ(tick(), PomodoroTickOutcome::Unchanged) << i;
  }
  clock.advance(1);
  mono = sample();
  EXPECT_FALSE(runtime.tick(store, mono, clock.now()));  // tried again, fails again, guard re-armed
  EXPECT_EQ(runtime.retry_guard->until_mono_ns, mono + 5 * kSec);
  // A manual finish is not held back by the guard; past the target it writes a notice too, and fails alike.
  mono = sample();
  EXPECT_FALSE(runtime.settle_phase(store, mono, clock.now(), false));
  EXPECT_EQ(runtime.status, PomodoroStatus::Running);
}

TEST_F(PomodoroRuntimeTest, ASettlementFailingOtherwisePausesTheCountdownWithReasonUser) {
  configure(short_config());
  start(PomodoroPhase::Work);
  clock.advance(10);
  tick();
  // The focus row went away behind the runtime's back.
  ASSERT_TRUE(store.discard_active_focus(*runtime.phase_id));
  std::uint64_t mono = sample();
  auto failed = runtime.settle_phase(store, mono, clock.now(), false);
  ASSERT_FALSE(failed);
  EXPECT_EQ(runtime.status, PomodoroStatus::Paused);
  EXPECT_EQ(runtime.pause_reason, PauseReason::User);
  EXPECT_FALSE(runtime.retry_guard);
}

// ---- recovery and the read-out

TEST_F(PomodoroRuntimeTest, ACountdownLeftRunningComesBackAsAPausedWorkPhase) {
  configure(short_config());
  start(PomodoroPhase::Work, std::optional<Uuid>(task_id));
  const Uuid phase = *runtime.phase_id;
  for (int i = 0; i < 23; ++i) {
    clock.advance(1);
    tick();
  }
  // The process dies here: the last checkpoint was written at 20 s. A new runtime takes over on the next open.
  clock.advance(30);
  PomodoroRuntime reopened = PomodoroRuntime::fresh(store);
  ASSERT_TRUE(reopened.recover(store, clock.now()));
  EXPECT_EQ(reopened.phase, PomodoroPhase::Work);
  EXPECT_EQ(reopened.status, PomodoroStatus::Paused);
  EXPECT_EQ(reopened.pause_reason, PauseReason::CrashRecovery);
  EXPECT_EQ(reopened.phase_id, phase);
  EXPECT_EQ(reopened.target_sec, 60);
  EXPECT_GE(reopened.elapsed_sec, 23 - 5);
  EXPECT_LE(reopened.elapsed_sec, 23);
  EXPECT_EQ(reopened.bound_task_id, task_id);
  EXPECT_EQ(reopened.attached_task_ids, std::vector<Uuid>{task_id});
  EXPECT_EQ(reopened.round_index, 1u);
  EXPECT_TRUE((*store.get_active_focus())->needs_recovery_ack);

  // It resumes and still ends at the target.
  runtime = std::move(reopened);
  std::uint64_t mono = sample();
  ASSERT_TRUE(runtime.resume(store, mono, clock.now()));
  EXPECT_EQ(tick_until_settled(60), 60 - 20);
  EXPECT_EQ(focused_sec_today(), 60);
}

TEST_F(PomodoroRuntimeTest, RecoveryWithoutAFocusChangesNothingAndRefusesAnOpenEndedOne) {
  PomodoroRuntime reopened = PomodoroRuntime::fresh(store);
  ASSERT_TRUE(reopened.recover(store, clock.now()));
  EXPECT_EQ(reopened.status, PomodoroStatus::Idle);
  ASSERT_TRUE(store.start_active_focus_with_target(std::nullopt, clock.now(), std::nullopt));
  EXPECT_EQ(reopened.recover(store, clock.now()), std::unexpected(std::string("invalid:countdown target")));
}

TEST_F(PomodoroRuntimeTest, TheReadOutShowsUnreadableTasksAsNullAndLeavesThemOut) {
  configure(short_config());
  const Uuid second = make_task("Review");
  const Uuid gone = Uuid::generate_v4();
  runtime.attach_task(second);
  runtime.attach_task(gone);
  runtime.attach_task(second);  // attached once only; bound again
  ASSERT_TRUE(store.set_task_status(second, tesmo_core::TaskStatus::Completed, clock.now()));
  auto state = dto();
  EXPECT_EQ(state.attached_task_id, second.text());
  EXPECT_EQ(state.attached_task_title, "Review");
  ASSERT_EQ(state.attached_tasks.size(), 1u);
  EXPECT_EQ(state.attached_tasks[0], (pomodoro::PomodoroTaskRefDto{second.text(), "Review", true}));

  runtime.bound_task_id = gone;
  state = dto();
  EXPECT_EQ(state.attached_task_id, gone.text());
  EXPECT_EQ(state.attached_task_title, std::nullopt);

  nlohmann::ordered_json json = dto();
  EXPECT_EQ(json.dump(),
            R"({"phaseId":null,"phase":"idle","status":"idle","targetSec":60,"elapsedSec":0,"remainingSec":60,)"
            R"("roundIndex":1,"completedToday":0,"attachedTaskId":")" + gone.text() +
                R"(","attachedTaskTitle":null,"attachedTasks":[{"id":")" + second.text() +
                R"(","title":"Review","completed":true}],"pauseReason":null,"lastCompletedPhase":null,)"
                R"("config":{"workMinutes":1,"shortBreakMinutes":1,"longBreakMinutes":5,"roundsPerLongBreak":4,)"
                R"("autoStartBreak":false,"autoStartWork":false}})");
}

TEST_F(PomodoroRuntimeTest, DetachRebindsToTheFirstRemainingTask) {
  const Uuid a = make_task("A");
  const Uuid b = make_task("B");
  runtime.attach_task(a);
  runtime.attach_task(b);
  runtime.detach_task(b);
  EXPECT_EQ(runtime.bound_task_id, a);
  EXPECT_EQ(runtime.attached_task_ids, std::vector<Uuid>{a});
  runtime.detach_task(Uuid::generate_v4());  // neither attached nor bound: nothing
  EXPECT_EQ(runtime.attached_task_ids, std::vector<Uuid>{a});
  runtime.detach_task(std::nullopt);  // clears the binding, keeps the list
  EXPECT_EQ(runtime.bound_task_id, std::nullopt);
  EXPECT_EQ(runtime.attached_task_ids, std::vector<Uuid>{a});
  runtime.attach_task(a);
  runtime.detach_task(a);
  EXPECT_EQ(runtime.bound_task_id, std::nullopt);
  EXPECT_TRUE(runtime.attached_task_ids.empty());
}

}  // namespace
}  // namespace tesmo
