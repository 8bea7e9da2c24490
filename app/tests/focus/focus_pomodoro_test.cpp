// The stopwatch commands and the focus ticker against the real pomodoro runtime in AppCore.
#include <gtest/gtest.h>

#include "focus/focus_ticker.hpp"
#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "support/focus_harness.hpp"

namespace tesmo {
namespace {

using testing::FocusHarness;
using testing::kTrayRedraw;
using Names = std::vector<std::string>;

constexpr std::uint64_t kSec = 1'000'000'000;

class FocusWithPomodoro : public ::testing::Test {
 protected:
  FocusWithPomodoro() { i18n::set_current(i18n::Lang::English); }
  FocusHarness f;
};

TEST_F(FocusWithPomodoro, AWorkPhaseBlocksTheStopwatchAndSettlesThroughTheTickerWithItsNotice) {
  std::string phase_id = f.h.with_core([this](AppCore& core) {
    auto store = core.ensure_open();
    EXPECT_TRUE(store.has_value());
    core.pomodoro.config.work_minutes = 1;
    auto wall = wall_now(f.h.fakes.clocks).value();
    auto started =
        core.pomodoro.start_phase(**store, pomodoro::PomodoroPhase::Work, std::nullopt, core.sample_timer_clock(), wall);
    EXPECT_TRUE(started.has_value()) << started.error();
    core.refresh_timer_running_flag();
    return core.pomodoro.phase_id ? core.pomodoro.phase_id->text() : std::string();
  });
  ASSERT_FALSE(phase_id.empty());
  EXPECT_EQ(f.error("focus_start"), "pomodoro_active");
  EXPECT_EQ(f.error("focus_finish", nlohmann::json{{"logicalSessionId", phase_id}}.dump()), "not_found:active focus");

  FocusTicker ticker(f.h.state(), f.h.fakes.platform(), std::make_shared<std::atomic<bool>>(false), {});
  for (int i = 0; i < 59; ++i) {
    f.h.fakes.clocks.advance_ns(kSec);
    ticker.beat();
  }
  f.h.fakes.main_thread.run_pending();
  EXPECT_EQ(f.h.fakes.events.names().back(), "tesmo://pomodoro-tick");
  f.h.fakes.events.clear();
  f.h.fakes.clocks.advance_ns(kSec);
  ticker.beat();
  f.h.fakes.main_thread.run_pending();
  EXPECT_EQ(f.h.fakes.events.names(), (Names{"tesmo://completion-notice", "tesmo://state-changed", kTrayRedraw,
                                             "tesmo://pomodoro-tick", "tesmo://state-changed"}));
  EXPECT_EQ(f.h.fakes.events.events()[0].payload_json, "\"" + phase_id + "\"");
  EXPECT_EQ(f.h.with_core([](AppCore& core) { return core.tray_attention; }), 2);
  ASSERT_EQ(f.h.fakes.notifier.sent().size(), 1u);
  EXPECT_EQ(f.h.fakes.notifier.sent()[0].title, "Tesmo · Pomodoro Complete");

  // The break that follows does not block the stopwatch.
  EXPECT_EQ(f.ok("focus_start")["status"], "running");
}

}  // namespace
}  // namespace tesmo
