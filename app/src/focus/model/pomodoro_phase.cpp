#include "focus/model/pomodoro_phase.hpp"

namespace tesmo::pomodoro {

std::string_view phase_text(PomodoroPhase phase) {
  switch (phase) {
    case PomodoroPhase::Idle:
      return "idle";
    case PomodoroPhase::Work:
      return "work";
    case PomodoroPhase::ShortBreak:
      return "short_break";
    case PomodoroPhase::LongBreak:
      return "long_break";
  }
  return "idle";
}

std::string_view status_text(PomodoroStatus status) {
  switch (status) {
    case PomodoroStatus::Idle:
      return "idle";
    case PomodoroStatus::Running:
      return "running";
    case PomodoroStatus::Paused:
      return "paused";
    case PomodoroStatus::AwaitingNext:
      return "awaiting_next";
  }
  return "idle";
}

}  // namespace tesmo::pomodoro
