#include "focus/focus_steps.hpp"

#include "shell/app_core.hpp"

namespace tesmo {

void install_focus_steps(FeatureSteps& steps) {
  steps.pomodoro_holds_focus = [](const AppCore& core) { return core.pomodoro.holds_focus(); };
  steps.pomodoro_in_work_phase = [](const AppCore& core) {
    return core.pomodoro.phase == pomodoro::PomodoroPhase::Work;
  };
  steps.tick_pomodoro = [](AppCore& core, tesmo_core::store::Store& store, std::uint64_t mono,
                           tesmo_core::time::Timestamp wall) { return core.pomodoro.tick(store, mono, wall); };
  steps.pomodoro_state = [](AppCore& core, tesmo_core::store::Store& store, std::uint64_t mono,
                            tesmo_core::time::Timestamp wall) {
    return nlohmann::ordered_json(core.pomodoro.to_dto(store, mono, wall));
  };
}

}  // namespace tesmo
