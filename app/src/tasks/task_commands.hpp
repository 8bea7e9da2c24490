#pragma once
// The task commands of the web application: create_task, update_task, set_task_status, delete_task,
// batch_reschedule_tasks, undo_batch_reschedule and acknowledge_due_reminder.
//
// Each holds the AppCore lock for its whole body and performs one write of the store. The task and
// rescheduling commands tell every window "tesmo://state-changed" while still holding the lock (before the
// reply is built); acknowledge_due_reminder tells them after releasing it. None redraws the tray. A failed
// command tells nobody anything.

#include "runtime/dispatch.hpp"

namespace tesmo {

void register_task_commands(CommandRegistry& registry);

}  // namespace tesmo
