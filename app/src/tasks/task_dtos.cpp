#include "tasks/task_dtos.hpp"

#include <utility>

#include "json/json_text.hpp"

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

namespace {

// The local date and time of the due instant; nothing without a due date or when it cannot be placed.
std::optional<tesmo_core::time::LocalText> due_local(const tesmo_core::Task& task,
                                                      const tesmo_core::time::ReportZone& zone) {
  if (!task.due_date) return std::nullopt;
  // The record's instant is re-checked: a value outside the range must give null, not a wrong date.
  auto due = tesmo_core::time::Timestamp::create(task.due_date->seconds());
  if (!due) return std::nullopt;
  auto local = zone.format_local(*due);
  if (!local) return std::nullopt;
  return std::move(*local);
}

// The report day of the completion; nothing while not completed or when it cannot be placed.
std::optional<std::string> completed_date_local(const tesmo_core::Task& task,
                                                const tesmo_core::time::ReportZone& zone) {
  if (!task.completed_at) return std::nullopt;
  auto completed = tesmo_core::time::Timestamp::create(task.completed_at->seconds());
  if (!completed) return std::nullopt;
  auto day = zone.day_at(*completed);
  if (!day) return std::nullopt;
  return tesmo_core::time::format_date(*day);
}

std::optional<std::int64_t> seconds_of(const std::optional<tesmo_core::time::Timestamp>& at) {
  if (!at) return std::nullopt;
  return at->seconds();
}

}  // namespace

TaskDto task_to_dto(tesmo_core::Task task, const tesmo_core::time::ReportZone& zone) {
  TaskDto dto;
  dto.id = task.id.text();
  dto.project_id = task.project_id.text();
  dto.status = std::string(task.status.text());
  dto.estimated_sec = task.estimated_sec;
  dto.actual_sec = task.actual_sec;
  dto.due_date = seconds_of(task.due_date);
  if (auto local = due_local(task, zone)) {
    dto.due_date_local = std::move(local->date);
    dto.due_time_local = std::move(local->time);
  }
  dto.completed_at = seconds_of(task.completed_at);
  dto.completed_date_local = completed_date_local(task, zone);
  dto.created_at = task.created_at.seconds();
  dto.updated_at = task.updated_at.seconds();
  dto.title = std::move(task.title);
  dto.notes = std::move(task.notes);
  dto.tags = std::move(task.tags);
  return dto;
}

void write_task(JsonWriter& out, const tesmo_core::Task& task, const tesmo_core::time::ReportZone& zone) {
  auto local = due_local(task, zone);
  out.begin_object();
  out.key("id").uuid(task.id);
  out.key("projectId").uuid(task.project_id);
  out.key("title").string(task.title);
  out.key("notes").string_or_null(task.notes);
  out.key("status").string(task.status.text());
  out.key("estimatedSec").integer(task.estimated_sec);
  out.key("actualSec").integer(task.actual_sec);
  out.key("dueDate").integer_or_null(seconds_of(task.due_date));
  if (local) {
    out.key("dueDateLocal").string(local->date);
    out.key("dueTimeLocal").string(local->time);
  } else {
    out.key("dueDateLocal").null();
    out.key("dueTimeLocal").null();
  }
  out.key("completedAt").integer_or_null(seconds_of(task.completed_at));
  out.key("completedDateLocal").string_or_null(completed_date_local(task, zone));
  out.key("createdAt").integer(task.created_at.seconds());
  out.key("updatedAt").integer(task.updated_at.seconds());
  out.key("tags").begin_array();
  for (const std::string& tag : task.tags) out.string(tag);
  out.end_array();
  out.end_object();
}

ProjectDto project_to_dto(tesmo_core::Project project) {
  return ProjectDto{project.id.text(), std::move(project.name), std::move(project.color), std::move(project.icon)};
}

void write_project(JsonWriter& out, const tesmo_core::Project& project) {
  out.begin_object();
  out.key("id").uuid(project.id);
  out.key("name").string(project.name);
  out.key("color").string(project.color);
  out.key("icon").string(project.icon);
  out.end_object();
}

std::expected<std::string, std::string> serialize_task_response(const TaskDto& task) { return encode_json(task); }

}  // namespace tesmo
