#include "focus/model/focus_lifecycle.hpp"

#include "tesmo_core/store.hpp"

namespace tesmo::focus_lifecycle {

namespace timer = tesmo_core::timer;

std::expected<void, OpenError> open(timer::FocusTimerRuntime& stopwatch, pomodoro::PomodoroRuntime& pomodoro,
                                    tesmo_core::store::Store& store, tesmo_core::time::Timestamp now) {
  pomodoro = pomodoro::PomodoroRuntime::fresh(store);
  pomodoro.timer.observe_sleep(stopwatch.current_sample());

  auto active = store.get_active_focus();
  if (!active) return std::unexpected(OpenError(active.error()));
  if (active->has_value() && (*active)->target_sec.has_value()) {
    if (auto recovered = pomodoro.recover(store, now); !recovered) return std::unexpected(OpenError(recovered.error()));
  } else if (auto attached = stopwatch.attach_on_startup(store, now); !attached) {
    return std::unexpected(OpenError(attached.error()));
  }
  return {};
}

void observe_clock_sample(timer::FocusTimerRuntime& stopwatch, pomodoro::PomodoroRuntime& pomodoro,
                          const timer::SleepSample& sample, std::uint64_t mono) {
  stopwatch.observe_sleep(sample);
  pomodoro.observe_clock_sample(sample, mono);
}

bool running(const timer::FocusTimerRuntime& stopwatch, const pomodoro::PomodoroRuntime& pomodoro) {
  const auto& active = stopwatch.active();
  bool stopwatch_runs = active.has_value() && active->status == tesmo_core::ActiveFocusStatus::Running;
  return stopwatch_runs || pomodoro.running();
}

void pause_for_quit(timer::FocusTimerRuntime& stopwatch, pomodoro::PomodoroRuntime& pomodoro,
                    tesmo_core::store::Store* store, std::uint64_t mono, std::optional<tesmo_core::time::Timestamp> now) {
  if (!store || !now) return;
  if (pomodoro.running()) (void)pomodoro.pause(*store, tesmo_core::PauseReason::AppQuit, mono, *now);
  const auto& active = stopwatch.active();
  if (active && active->status == tesmo_core::ActiveFocusStatus::Running) {
    (void)stopwatch.pause(*store, tesmo_core::PauseReason::AppQuit, true, mono, *now);
  }
}

}  // namespace tesmo::focus_lifecycle
