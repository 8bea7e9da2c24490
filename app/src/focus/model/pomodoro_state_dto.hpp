#pragma once
// The pomodoro as the web application sees it: reply of the pomodoro commands, payload of
// "tesmo://pomodoro-tick", the bootstrap's pomodoro. Every key is always written, in declaration order; an
// absent value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "focus/model/pomodoro_config.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo_core::store {
class Store;
}

namespace tesmo::pomodoro {

// One attached task.
struct PomodoroTaskRefDto {
  std::string id;
  std::string title;
  bool completed = false;

  bool operator==(const PomodoroTaskRefDto&) const = default;
};

struct PomodoroStateDto {
  std::optional<std::string> phase_id;
  std::string phase;
  std::string status;
  std::int64_t target_sec = 0;
  std::int64_t elapsed_sec = 0;
  std::int64_t remaining_sec = 0;  // max(0, target - elapsed)
  std::uint32_t round_index = 1;
  std::uint32_t completed_today = 0;  // countdowns settled today at their full target; 0 when unreadable
  std::optional<std::string> attached_task_id;     // the bound task
  std::optional<std::string> attached_task_title;  // null without a bound task or when it cannot be read
  std::vector<PomodoroTaskRefDto> attached_tasks;  // attach order; unreadable tasks left out
  std::optional<std::string> pause_reason;
  std::optional<std::string> last_completed_phase;
  PomodoroConfigDto config;

  bool operator==(const PomodoroStateDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const PomodoroTaskRefDto& task);
void to_json(nlohmann::ordered_json& out, const PomodoroStateDto& state);

// The task as an attached-task entry; nothing when it cannot be read.
std::optional<PomodoroTaskRefDto> task_ref_from_id(tesmo_core::store::Store& store, const tesmo_core::Uuid& id);
// One entry per readable id, in the given order.
std::vector<PomodoroTaskRefDto> collect_attached_task_refs(tesmo_core::store::Store& store,
                                                           const std::vector<tesmo_core::Uuid>& ids);

}  // namespace tesmo::pomodoro
