#include "focus/pomodoro_steps.hpp"

#include "shell/app_core.hpp"

namespace tesmo {

void install_pomodoro_steps(FeatureSteps& steps) {
  steps.reset_pomodoro = [](AppCore& core, tesmo_core::store::Store& store) {
    core.pomodoro = pomodoro::PomodoroRuntime::fresh(store);
    // The new timer must know the latest sleep sample: a countdown started before the next sample would
    // otherwise be anchored to a stale wake generation and read as having slept.
    core.pomodoro.timer.observe_sleep(core.focus_timer.current_sample());
  };
  steps.recover_pomodoro = [](AppCore& core, tesmo_core::store::Store& store,
                              tesmo_core::time::Timestamp now) -> std::expected<void, std::string> {
    return core.pomodoro.recover(store, now);
  };
  steps.pomodoro_running = [](const AppCore& core) { return core.pomodoro.running(); };
  steps.tray_pomodoro = [](const AppCore& core, std::uint64_t mono_ns) {
    const pomodoro::PomodoroRuntime& p = core.pomodoro;
    TrayPomodoroView view;
    view.target_sec = p.target_sec;
    view.elapsed_sec = p.current_elapsed_sec(mono_ns);
    view.round = p.round_index;
    view.phase = static_cast<TrayPomodoroPhase>(static_cast<std::uint8_t>(p.phase));
    view.status = static_cast<TrayPomodoroStatus>(static_cast<std::uint8_t>(p.status));
    return view;
  };
  steps.observe_pomodoro_sleep = [](AppCore& core, const tesmo_core::timer::SleepSample& sample,
                                    std::uint64_t mono_ns) { core.pomodoro.observe_clock_sample(sample, mono_ns); };
}

}  // namespace tesmo
