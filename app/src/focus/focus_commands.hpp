#pragma once
// Registration of the focus commands, one function per concern.

#include "runtime/dispatch.hpp"

namespace tesmo {

// Every command of the focus area: the stopwatch, the focus history, the completion notices and the pomodoro.
void register_focus_commands(CommandRegistry& registry);

// The stopwatch focus: focus_start, focus_pause, focus_resume, focus_finish, focus_discard,
// focus_acknowledge_recovery.
void register_stopwatch_commands(CommandRegistry& registry);
// Edits of the finished focus history: delete_focus_session, backfill_screen_segment.
void register_focus_history_commands(CommandRegistry& registry);
// acknowledge_completion_notice, set_task_focus_mode.
void register_completion_notice_commands(CommandRegistry& registry);

}  // namespace tesmo
