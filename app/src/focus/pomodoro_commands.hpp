#pragma once
// Registration of the pomodoro commands: pomodoro_start, pomodoro_pause, pomodoro_resume, pomodoro_finish,
// pomodoro_reset, pomodoro_attach_task, pomodoro_detach_task and pomodoro_update_config. Each replies with the
// pomodoro's read-out (PomodoroStateDto) or an error text.

#include "runtime/dispatch.hpp"

namespace tesmo {

void register_pomodoro_commands(CommandRegistry& registry);

}  // namespace tesmo
