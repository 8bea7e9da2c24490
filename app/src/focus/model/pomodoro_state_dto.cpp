#include "focus/model/pomodoro_state_dto.hpp"

#include "json/json_text.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo::pomodoro {

void to_json(nlohmann::ordered_json& out, const PomodoroTaskRefDto& task) {
  out = nlohmann::ordered_json::object();
  out["id"] = task.id;
  out["title"] = task.title;
  out["completed"] = task.completed;
}

void to_json(nlohmann::ordered_json& out, const PomodoroStateDto& state) {
  out = nlohmann::ordered_json::object();
  out["phaseId"] = nullable(state.phase_id);
  out["phase"] = state.phase;
  out["status"] = state.status;
  out["targetSec"] = state.target_sec;
  out["elapsedSec"] = state.elapsed_sec;
  out["remainingSec"] = state.remaining_sec;
  out["roundIndex"] = state.round_index;
  out["completedToday"] = state.completed_today;
  out["attachedTaskId"] = nullable(state.attached_task_id);
  out["attachedTaskTitle"] = nullable(state.attached_task_title);
  out["attachedTasks"] = state.attached_tasks;
  out["pauseReason"] = nullable(state.pause_reason);
  out["lastCompletedPhase"] = nullable(state.last_completed_phase);
  out["config"] = state.config;
}

std::optional<PomodoroTaskRefDto> task_ref_from_id(tesmo_core::store::Store& store, const tesmo_core::Uuid& id) {
  auto task = store.get_task(id);
  if (!task) return std::nullopt;
  return PomodoroTaskRefDto{task->id.text(), task->title, task->status == tesmo_core::TaskStatus::Completed};
}

std::vector<PomodoroTaskRefDto> collect_attached_task_refs(tesmo_core::store::Store& store,
                                                           const std::vector<tesmo_core::Uuid>& ids) {
  std::vector<PomodoroTaskRefDto> refs;
  refs.reserve(ids.size());
  for (const tesmo_core::Uuid& id : ids) {
    if (auto ref = task_ref_from_id(store, id)) refs.push_back(std::move(*ref));
  }
  return refs;
}

}  // namespace tesmo::pomodoro
