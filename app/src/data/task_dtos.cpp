#include "data/task_dtos.hpp"

#include <utility>

#include "data/json_text.hpp"

namespace tesmo {

void to_json(nlohmann::ordered_json& out, const TaskDto& task) {
  out = nlohmann::ordered_json::object();
  out["id"] = task.id;
  out["projectId"] = task.project_id;
  out["title"] = task.title;
  out["notes"] = nullable(task.notes);
  out["status"] = task.status;
  out["estimatedSec"] = task.estimated_sec;
  out["actualSec"] = task.actual_sec;
  out["dueDate"] = nullable(task.due_date);
  out["dueDateLocal"] = nullable(task.due_date_local);
  out["dueTimeLocal"] = nullable(task.due_time_local);
  out["completedAt"] = nullable(task.completed_at);
  out["completedDateLocal"] = nullable(task.completed_date_local);
  out["createdAt"] = task.created_at;
  out["updatedAt"] = task.updated_at;
  out["tags"] = task.tags;
}

void to_json(nlohmann::ordered_json& out, const ProjectDto& project) {
  out = nlohmann::ordered_json::object();
  out["id"] = project.id;
  out["name"] = project.name;
  out["color"] = project.color;
  out["icon"] = project.icon;
}

TaskDto task_to_dto(tesmo_core::Task task, const tesmo_core::time::ReportZone& zone) {
  TaskDto dto;
  dto.id = task.id.text();
  dto.project_id = task.project_id.text();
  dto.title = std::move(task.title);
  dto.notes = std::move(task.notes);
  dto.status = std::string(task.status.text());
  dto.estimated_sec = task.estimated_sec;
  dto.actual_sec = task.actual_sec;
  if (task.due_date) {
    dto.due_date = task.due_date->seconds();
    // The record's instant is re-checked: a value outside the range must give null, not a wrong date.
    auto due = tesmo_core::time::Timestamp::create(task.due_date->seconds());
    if (due) {
      auto local = zone.format_local(*due);
      if (local) {
        dto.due_date_local = std::move(local->date);
        dto.due_time_local = std::move(local->time);
      }
    }
  }
  if (task.completed_at) {
    dto.completed_at = task.completed_at->seconds();
    auto completed = tesmo_core::time::Timestamp::create(task.completed_at->seconds());
    if (completed) {
      auto day = zone.day_at(*completed);
      if (day) dto.completed_date_local = tesmo_core::time::format_date(*day);
    }
  }
  dto.created_at = task.created_at.seconds();
  dto.updated_at = task.updated_at.seconds();
  dto.tags = std::move(task.tags);
  return dto;
}

ProjectDto project_to_dto(tesmo_core::Project project) {
  return ProjectDto{project.id.text(), std::move(project.name), std::move(project.color), std::move(project.icon)};
}

std::expected<std::string, std::string> serialize_task_response(const TaskDto& task) { return encode_json(task); }

}  // namespace tesmo
