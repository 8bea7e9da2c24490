// A whole pomodoro round driven by the focus ticker's beats on a simulated clock, with the real runtime: work,
// an automatic short break, a long break after the configured rounds, sleep during work and during a break, a
// wall-clock jump, and the settled work phases in history with their completion notices routed once each.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake/command_harness.hpp"
#include "focus/focus_ticker.hpp"
#include "focus/pomodoro_commands.hpp"
#include "runtime/sleep_observer.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using pomodoro::PomodoroPhase;
using pomodoro::PomodoroStatus;
using tesmo_core::PauseReason;

constexpr std::uint64_t kSec = 1'000'000'000;

struct Delivered {
  std::vector<std::string> routed;     // completion notice ids
  std::vector<std::string> reminders;  // reminder kinds
};

class PomodoroRound : public ::testing::Test {
 protected:
  PomodoroRound()
      : h(dir.path(), [](CommandRegistry& r) { register_pomodoro_commands(r); }),
        ticker(h.state(), h.fakes.platform(), std::make_shared<std::atomic<bool>>(false), hooks(delivered)) {}

  static FocusTickerHooks hooks(const std::shared_ptr<Delivered>& to) {
    FocusTickerHooks out;
    out.route_completion_notice = [to](const tesmo_core::Uuid& id, bool, bool) { to->routed.push_back(id.text()); };
    out.deliver_reminder = [to](const std::string& kind, const std::string&, const std::string&) {
      to->reminders.push_back(kind);
    };
    return out;
  }

  nlohmann::json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + " failed: " + reply.error());
    return nlohmann::json::parse(*reply);
  }
  void beats(int n) {
    for (int i = 0; i < n; ++i) {
      h.fakes.clocks.advance_ns(kSec);
      ticker.beat();
    }
  }
  void sleep(std::uint64_t sec) {
    h.with_core([&](AppCore& core) {
      sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAsleep);
      h.fakes.clocks.suspend_ns(sec * kSec);
      sleep_observer::mark_wake_word(*core.wake_word, sleep_observer::kStateAwake);
    });
  }
  template <class F>
  auto pomodoro(F f) {
    return h.with_core([&](AppCore& core) { return f(core.pomodoro); });
  }
  PomodoroPhase phase() {
    return pomodoro([](auto& p) { return p.phase; });
  }
  PomodoroStatus status() {
    return pomodoro([](auto& p) { return p.status; });
  }
  std::optional<PauseReason> reason() {
    return pomodoro([](auto& p) { return p.pause_reason; });
  }
  tesmo_core::store::Store& store() {
    return *h.with_core([](AppCore& core) { return *core.ensure_open(); });
  }

  tesmo_test::TempDir dir;
  std::shared_ptr<Delivered> delivered = std::make_shared<Delivered>();
  fake::CommandHarness h;
  FocusTicker ticker;
};

TEST_F(PomodoroRound, TheTickerCarriesARoundThroughSleepsAndAClockJumpIntoHistory) {
  h.fakes.clocks.set_wall(1748829600);  // 10:00 in the report zone: the whole round falls on one day
  ok("pomodoro_update_config", R"({"config":{"workMinutes":1,"shortBreakMinutes":1,"longBreakMinutes":5,)"
                               R"("roundsPerLongBreak":2,"autoStartBreak":true,"autoStartWork":false}})");
  const std::string first = ok("pomodoro_start")["phaseId"];

  // Work, with a sleep in the middle: paused as sleep, acknowledgement needed, nothing of the sleep counted.
  beats(30);
  sleep(600);
  beats(1);
  EXPECT_EQ(status(), PomodoroStatus::Paused);
  EXPECT_EQ(reason(), PauseReason::Sleep);
  EXPECT_TRUE((*store().get_active_focus())->needs_recovery_ack);
  ok("pomodoro_resume");
  beats(29);
  EXPECT_EQ(phase(), PomodoroPhase::Work);
  beats(1);
  // Settled into history; the break started by itself; the notice went out once.
  EXPECT_EQ(phase(), PomodoroPhase::ShortBreak);
  EXPECT_EQ(status(), PomodoroStatus::Running);
  EXPECT_EQ(delivered->routed, std::vector<std::string>{first});
  EXPECT_EQ(h.with_core([](AppCore& core) { return core.tray_attention; }), 2);
  // The person sees it (the window acknowledges it), so the next one can be shown.
  ASSERT_TRUE(store().acknowledge_completion_notice(*tesmo_core::Uuid::parse(first, "notice id")));

  // The break, with a sleep: paused as sleep, counted up to the last beat before it.
  beats(20);
  sleep(300);
  beats(1);
  EXPECT_EQ(status(), PomodoroStatus::Paused);
  EXPECT_EQ(reason(), PauseReason::Sleep);
  EXPECT_EQ(pomodoro([](auto& p) { return p.elapsed_sec; }), 20);
  ok("pomodoro_resume");
  beats(40);
  EXPECT_EQ(phase(), PomodoroPhase::Work);
  EXPECT_EQ(status(), PomodoroStatus::AwaitingNext);
  EXPECT_EQ(pomodoro([](auto& p) { return p.round_index; }), 2u);
  EXPECT_EQ(delivered->reminders, std::vector<std::string>{"phase_complete"});
  EXPECT_EQ(delivered->routed.size(), 1u) << "a notice already routed is not routed again";

  // Second work phase, with the wall clock set forward an hour: paused as a clock anomaly.
  const std::string second = ok("pomodoro_start")["phaseId"];
  beats(10);
  h.fakes.clocks.set_wall(h.fakes.clocks.wall().sec + 3600);
  beats(1);
  EXPECT_EQ(status(), PomodoroStatus::Paused);
  EXPECT_EQ(reason(), PauseReason::ClockAnomaly);
  ok("pomodoro_resume");
  beats(60);
  // The last round ends in the long break, started by itself.
  EXPECT_EQ(phase(), PomodoroPhase::LongBreak);
  EXPECT_EQ(status(), PomodoroStatus::Running);
  EXPECT_EQ(delivered->routed, (std::vector<std::string>{first, second}));
  beats(300);
  EXPECT_EQ(phase(), PomodoroPhase::Work);
  EXPECT_EQ(status(), PomodoroStatus::AwaitingNext);
  EXPECT_EQ(pomodoro([](auto& p) { return p.round_index; }), 1u);
  EXPECT_EQ(delivered->reminders, (std::vector<std::string>{"phase_complete", "phase_complete"}));

  // Two full work phases in history, counted as completed.
  auto now = *wall_now(h.fakes.clocks);
  std::int64_t focused = 0;
  auto sessions = store().focus_sessions_window(now, 1);
  for (const auto& session : *sessions) focused += session.duration_sec;
  EXPECT_EQ(focused, 120);
  EXPECT_EQ(*store().completed_countdowns_today(now), 2u);
  EXPECT_FALSE(h.with_core([](AppCore& core) { return core.timer_running_flag->load(); }));
}

}  // namespace
}  // namespace tesmo
