#pragma once
// What the stopwatch commands and the focus ticker ask of the pomodoro, installed into AppCore's feature steps.

namespace tesmo {

struct FeatureSteps;

// pomodoro_holds_focus (a work phase runs or is paused), pomodoro_in_work_phase, tick_pomodoro and
// pomodoro_state (the read-out as JSON), all on AppCore's pomodoro runtime.
void install_focus_steps(FeatureSteps& steps);

}  // namespace tesmo
