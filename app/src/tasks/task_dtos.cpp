#include "tasks/task_dtos.hpp"

#include <utility>

namespace tesmo {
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

template <class Fields>
void write_fields(Fields& out, const tesmo_core::Task& task, const tesmo_core::time::ReportZone& zone) {
  const auto local = due_local(task, zone);
  out.field("id", task.id);
  out.field("projectId", task.project_id);
  out.field("title", task.title);
  out.field("notes", task.notes);
  out.field("status", task.status.text());
  out.field("estimatedSec", task.estimated_sec);
  out.field("actualSec", task.actual_sec);
  out.field("dueDate", seconds_of(task.due_date));
  out.field("dueDateLocal", local ? std::optional<std::string_view>(local->date) : std::nullopt);
  out.field("dueTimeLocal", local ? std::optional<std::string_view>(local->time) : std::nullopt);
  out.field("completedAt", seconds_of(task.completed_at));
  out.field("completedDateLocal", completed_date_local(task, zone));
  out.field("createdAt", task.created_at.seconds());
  out.field("updatedAt", task.updated_at.seconds());
  out.field("tags", task.tags);
}

template <class Fields>
void write_fields(Fields& out, const tesmo_core::Project& project) {
  out.field("id", project.id);
  out.field("name", project.name);
  out.field("color", project.color);
  out.field("icon", project.icon);
}

template void write_fields(JsonWriter&, const tesmo_core::Task&, const tesmo_core::time::ReportZone&);
template void write_fields(OrderedJsonFields&, const tesmo_core::Task&, const tesmo_core::time::ReportZone&);
template void write_fields(JsonWriter&, const tesmo_core::Project&);
template void write_fields(OrderedJsonFields&, const tesmo_core::Project&);

}  // namespace tesmo
