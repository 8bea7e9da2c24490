// The pomodoro inside AppCore across a store open: a work phase whose process was killed comes back paused as
// "crash_recovery" with at most one checkpoint interval lost, and the clock samples reach the pomodoro.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "fake/fake_clocks.hpp"
#include "fake/fake_console.hpp"
#include "runtime/app_core.hpp"
#include "runtime/sleep_observer.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using pomodoro::PomodoroPhase;
using pomodoro::PomodoroStatus;

constexpr std::uint64_t kSec = 1'000'000'000;

struct Beat {
  std::uint64_t mono;
  tesmo_core::time::Timestamp wall;
};

// One locked step of a command or of the ticker: the clocks sampled, the store opened.
Beat sample(AppCore& core, fake::FakeClocks& clocks) {
  const std::uint64_t mono = core.sample_timer_clock();
  return Beat{mono, *wall_now(clocks)};
}

class PomodoroInAppCore : public ::testing::Test {
 protected:
  std::filesystem::path db() const { return dir.path() / "data" / "tesmo.sqlite3"; }
  tesmo_test::TempDir dir;
  fake::FakeClocks clocks;
  fake::FakeConsole console;
};

TEST_F(PomodoroInAppCore, AWorkPhaseOfAKilledProcessComesBackPausedWithAtMostFiveSecondsLost) {
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // The previous run: a 25-minute work phase ticked for 23 s, then the process is killed outright.
    AppCore core(db(), clocks, console);
    Beat beat = sample(core, clocks);
    auto store = core.ensure_open();
    if (!store) ::_exit(2);
    if (!core.pomodoro.start_phase(**store, PomodoroPhase::Work, std::nullopt, beat.mono, beat.wall)) ::_exit(3);
    for (int i = 0; i < 23; ++i) {
      clocks.advance_ns(kSec);
      beat = sample(core, clocks);
      if (!core.pomodoro.tick(**store, beat.mono, beat.wall)) ::_exit(4);
    }
    ::raise(SIGKILL);
    ::_exit(5);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "child exited with " << WEXITSTATUS(status);
  ASSERT_EQ(WTERMSIG(status), SIGKILL);

  // The next start, a minute later by the wall clock; its monotonic clock starts anew.
  fake::FakeClocks restarted;
  restarted.set_wall(clocks.wall().sec + 60);
  AppCore core(db(), restarted, console);
  auto store = core.ensure_open();
  ASSERT_TRUE(store) << store.error();
  const auto& p = core.pomodoro;
  EXPECT_EQ(p.phase, PomodoroPhase::Work);
  EXPECT_EQ(p.status, PomodoroStatus::Paused);
  EXPECT_EQ(p.pause_reason, tesmo_core::PauseReason::CrashRecovery);
  EXPECT_EQ(p.target_sec, 25 * 60);
  EXPECT_GE(p.elapsed_sec, 23 - 5);
  EXPECT_LE(p.elapsed_sec, 23);
  ASSERT_TRUE(p.phase_id);
  EXPECT_FALSE(core.focus_timer.active()) << "a countdown belongs to the pomodoro, not the stopwatch";
  EXPECT_FALSE(core.timer_running_flag->load());
  auto active = (*store)->get_active_focus();
  ASSERT_TRUE(active->has_value());
  EXPECT_EQ((*active)->logical_session_id, *p.phase_id);
  EXPECT_TRUE((*active)->needs_recovery_ack);

  // Resumed, it runs under the new clocks and the flag follows.
  Beat beat = sample(core, restarted);
  ASSERT_TRUE(core.pomodoro.resume(**store, beat.mono, beat.wall));
  core.refresh_timer_running_flag();
  EXPECT_TRUE(core.timer_running_flag->load());
}

TEST_F(PomodoroInAppCore, AWorkPhaseStartedByTheCommandThatOpensTheStoreIsNotMistakenForASleep) {
  AppCore core(db(), clocks, console);
  // The machine slept and woke before anything opened the store.
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAsleep);
  clocks.suspend_ns(600 * kSec);
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAwake);
  Beat beat = sample(core, clocks);
  auto store = core.ensure_open();  // a fresh pomodoro is built after the sample
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE(core.pomodoro.start_phase(**store, PomodoroPhase::Work, std::nullopt, beat.mono, beat.wall));
  for (int i = 0; i < 3; ++i) {
    clocks.advance_ns(kSec);
    beat = sample(core, clocks);
    ASSERT_TRUE(core.pomodoro.tick(**store, beat.mono, beat.wall));
  }
  EXPECT_EQ(core.pomodoro.status, PomodoroStatus::Running);
  EXPECT_EQ(core.pomodoro.current_elapsed_sec(beat.mono), 3);
}

TEST_F(PomodoroInAppCore, ClockSamplesPauseARunningBreakAfterASleep) {
  AppCore core(db(), clocks, console);
  Beat beat = sample(core, clocks);
  auto store = core.ensure_open();
  ASSERT_TRUE(store) << store.error();
  ASSERT_TRUE(core.pomodoro.start_phase(**store, PomodoroPhase::ShortBreak, std::nullopt, beat.mono, beat.wall));
  core.refresh_timer_running_flag();
  EXPECT_TRUE(core.timer_running_flag->load()) << "a running break keeps the ticker busy";
  clocks.advance_ns(40 * kSec);
  sample(core, clocks);
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAsleep);
  clocks.suspend_ns(3600 * kSec);
  sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAwake);
  clocks.advance_ns(kSec);
  sample(core, clocks);
  EXPECT_EQ(core.pomodoro.status, PomodoroStatus::Paused);
  EXPECT_EQ(core.pomodoro.pause_reason, tesmo_core::PauseReason::Sleep);
  EXPECT_EQ(core.pomodoro.elapsed_sec, 40);
  core.refresh_timer_running_flag();
  EXPECT_FALSE(core.timer_running_flag->load());
}

}  // namespace
}  // namespace tesmo
