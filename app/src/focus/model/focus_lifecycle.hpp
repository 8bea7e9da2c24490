#pragma once
// The focus area's part of the application's life: what the store open, every clock sample and the quit do to
// the two timers AppCore keeps (the stopwatch's focus timer and the pomodoro). AppCore and the quit path call
// these under the AppCore lock; nothing here reads a clock or takes a lock itself.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "focus/model/pomodoro_runtime.hpp"
#include "tesmo_core/error.hpp"
#include "tesmo_core/time.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo::focus_lifecycle {

// A failed open: the store's own error (mapped by the caller) or the pomodoro's error text.
using OpenError = std::variant<tesmo_core::Error, std::string>;

// Store open: a fresh pomodoro with its stored configuration, told the stopwatch's latest sleep sample (a
// countdown started before the next sample would otherwise be anchored to a stale wake generation and read as
// having slept). The focus the previous run left goes to the pomodoro when it is a countdown (it comes back as a
// paused work phase), else to the stopwatch.
std::expected<void, OpenError> open(tesmo_core::timer::FocusTimerRuntime& stopwatch, pomodoro::PomodoroRuntime& pomodoro,
                                    tesmo_core::store::Store& store, tesmo_core::time::Timestamp now);

// Every clock sample reaches both timers.
void observe_clock_sample(tesmo_core::timer::FocusTimerRuntime& stopwatch, pomodoro::PomodoroRuntime& pomodoro,
                          const tesmo_core::timer::SleepSample& sample, std::uint64_t mono);

// The stopwatch runs, or the pomodoro runs.
bool running(const tesmo_core::timer::FocusTimerRuntime& stopwatch, const pomodoro::PomodoroRuntime& pomodoro);

// Quit: pauses a running pomodoro, then a running stopwatch, with the reason app_quit. Without the wall clock
// (`now` absent) or a store nothing is paused. Failures are left for the next start's recovery.
void pause_for_quit(tesmo_core::timer::FocusTimerRuntime& stopwatch, pomodoro::PomodoroRuntime& pomodoro,
                    tesmo_core::store::Store* store, std::uint64_t mono,
                    std::optional<tesmo_core::time::Timestamp> now);

}  // namespace tesmo::focus_lifecycle
