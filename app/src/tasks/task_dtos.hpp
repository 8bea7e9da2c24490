#pragma once
// Tasks and projects as the web application sees them. Every key is always written, in declaration order;
// an absent value is null. Ids are lower-case hyphenated UUID text, instants UTC seconds, local dates and
// times those of the store's report zone.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_writer.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

struct TaskDto {
  std::string id;
  std::string project_id;
  std::string title;
  std::optional<std::string> notes;
  std::string status;  // "pending", "in_progress", "completed", "cancelled"
  std::int64_t estimated_sec = 0;
  std::int64_t actual_sec = 0;
  std::optional<std::int64_t> due_date;
  std::optional<std::string> due_date_local;  // "%Y-%m-%d"; null without a due date or when it cannot be placed
  std::optional<std::string> due_time_local;  // "%H:%M"; null exactly when due_date_local is
  std::optional<std::int64_t> completed_at;
  std::optional<std::string> completed_date_local;
  std::int64_t created_at = 0;
  std::int64_t updated_at = 0;
  std::vector<std::string> tags;

  bool operator==(const TaskDto&) const = default;
};

struct ProjectDto {
  std::string id;
  std::string name;
  std::string color;
  std::string icon;

  bool operator==(const ProjectDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const TaskDto& task);
void to_json(nlohmann::ordered_json& out, const ProjectDto& project);

// Never fails: an instant the zone cannot place leaves its local fields null.
TaskDto task_to_dto(tesmo_core::Task task, const tesmo_core::time::ReportZone& zone);
ProjectDto project_to_dto(tesmo_core::Project project);

// The same JSON as to_json(task_to_dto(task, zone)) and to_json(project_to_dto(project)), written directly.
void write_task(JsonWriter& out, const tesmo_core::Task& task, const tesmo_core::time::ReportZone& zone);
void write_project(JsonWriter& out, const tesmo_core::Project& project);

// Reply body of create_task, update_task and set_task_status.
std::expected<std::string, std::string> serialize_task_response(const TaskDto& task);

}  // namespace tesmo
