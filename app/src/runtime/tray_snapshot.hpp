#pragma once
// What the tray icon must show, copied out of AppCore under its lock so that the rendering on the main thread
// never touches shared state.

#include <cstdint>
#include <optional>
#include <string>

#include "tesmo_core/timer.hpp"

namespace tesmo {

// The pomodoro's phase and status as the tray reads them (same values as the pomodoro runtime's own).
enum class TrayPomodoroPhase : std::uint8_t { idle = 0, work = 1, short_break = 2, long_break = 3 };
enum class TrayPomodoroStatus : std::uint8_t { idle = 0, running = 1, paused = 2, awaiting_next = 3 };

struct TrayRenderSnapshot {
  std::optional<tesmo_core::timer::TimerSnapshot> focus;  // the stopwatch focus; absent when none is active
  std::string display_mode = "both";
  std::optional<std::string> focus_task_title;
  std::optional<std::string> current_app_name;  // untrimmed; present only for a non-idle, non-blank live sample
  std::int64_t pomodoro_remaining_sec = 0;
  std::uint32_t pomodoro_round = 1;
  TrayPomodoroPhase pomodoro_phase = TrayPomodoroPhase::idle;
  TrayPomodoroStatus pomodoro_status = TrayPomodoroStatus::idle;
  bool rest_active = false;
  bool reminders_pending = false;
  bool show_current_app = false;
  std::uint8_t attention = 0;  // 0 nothing, 1 a task is due, 2 a completion notice waits
};

}  // namespace tesmo
