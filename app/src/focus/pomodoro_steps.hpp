#pragma once
// The pomodoro's part of opening the store and of sampling the clocks, installed into AppCore's feature steps.

namespace tesmo {

struct FeatureSteps;

// Store open: a fresh runtime with the stored configuration, then the take-over of a persisted countdown focus
// as a paused work phase (its error ends the open). Clock sample: the sample reaches the work phase's timer and
// the break clock. The pomodoro counts as running for the timer flag while its status is running. The tray reads
// its phase, status, round, target and elapsed time.
void install_pomodoro_steps(FeatureSteps& steps);

}  // namespace tesmo
