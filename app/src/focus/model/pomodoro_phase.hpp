#pragma once
// Where a pomodoro stands: which phase it is in (or, while awaiting the next one, which phase comes next) and
// whether that phase's clock runs. Other commands read only these two to learn whether the pomodoro holds the
// one active focus or keeps a timer running.

#include <cstdint>
#include <string_view>

namespace tesmo::pomodoro {

enum class PomodoroPhase : std::uint8_t { Idle = 0, Work = 1, ShortBreak = 2, LongBreak = 3 };
enum class PomodoroStatus : std::uint8_t { Idle = 0, Running = 1, Paused = 2, AwaitingNext = 3 };

// "idle", "work", "short_break", "long_break".
std::string_view phase_text(PomodoroPhase phase);
// "idle", "running", "paused", "awaiting_next".
std::string_view status_text(PomodoroStatus status);

inline bool is_break(PomodoroPhase phase) {
  return phase == PomodoroPhase::ShortBreak || phase == PomodoroPhase::LongBreak;
}

// The pomodoro holds the single active focus exactly while a work phase runs or is paused; a break, an idle
// pomodoro or one awaiting its next phase holds none.
inline bool holds_focus(PomodoroPhase phase, PomodoroStatus status) {
  return phase == PomodoroPhase::Work && (status == PomodoroStatus::Running || status == PomodoroStatus::Paused);
}

// The pomodoro keeps a timer running (for the ticker's flag) exactly while its status is running, whatever the
// phase.
inline bool counts_as_running(PomodoroStatus status) { return status == PomodoroStatus::Running; }

}  // namespace tesmo::pomodoro
