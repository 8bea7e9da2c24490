// Projects: the list the web application shows, and the default project that makes sure one is usable.

#include <string_view>
#include <vector>

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

namespace {

constexpr std::string_view kDefaultProjectName = "默认";
constexpr std::string_view kDefaultProjectColor = "#80501d";
constexpr std::string_view kDefaultProjectIcon = "inbox";

}  // namespace

Result<std::vector<Project>> query_projects(sqlite::Connection& connection) {
  auto rows = connection.prepare(
      "SELECT id, parent_id, name, color, icon, sort_order, is_archived, created_at FROM projects "
      "ORDER BY sort_order ASC, created_at ASC, id ASC");
  if (!rows) return std::unexpected(rows.error());
  std::vector<Project> projects;
  while (true) {
    auto next = rows->step();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    Project project;
    auto id = Uuid::parse(rows->column_text(0), "project id");
    if (!id) return std::unexpected(id.error());
    project.id = *id;
    if (auto parent = rows->column_optional_text(1)) {
      auto parent_id = Uuid::parse(*parent, "parent project id");
      if (!parent_id) return std::unexpected(parent_id.error());
      project.parent_id = *parent_id;
    }
    project.name = rows->column_text(2);
    project.color = rows->column_text(3);
    project.icon = rows->column_text(4);
    project.sort_order = rows->column_int64(5);
    project.is_archived = rows->column_int64(6) != 0;
    auto created = time::Timestamp::create(rows->column_int64(7));
    if (!created) return std::unexpected(created.error());
    project.created_at = *created;
    projects.push_back(std::move(project));
  }
  return projects;
}

Result<std::vector<Project>> Store::list_projects() { return query_projects(connection()); }

Result<Project> Store::ensure_default_project(time::Timestamp now) {
  // The listing and the insert share one write transaction, so no other writer can add or archive a project
  // between the look and the decision.
  return sqlite::write_transaction(connection(), [&]() -> Result<Project> {
    auto projects = query_projects(connection());
    if (!projects) return std::unexpected(projects.error());
    for (auto& project : *projects) {
      if (!project.is_archived) return std::move(project);
    }
    Project project;
    project.id = Uuid::generate_v4();
    project.name = kDefaultProjectName;
    project.color = kDefaultProjectColor;
    project.icon = kDefaultProjectIcon;
    project.sort_order = 0;
    project.is_archived = false;
    project.created_at = now;
    auto insert = connection().prepare(
        "INSERT INTO projects (id, parent_id, name, color, icon, sort_order, created_at) "
        "VALUES (?1, NULL, ?2, ?3, ?4, ?5, ?6)");
    if (!insert) return std::unexpected(insert.error());
    insert->bind(1, project.id.text())
        .bind(2, project.name)
        .bind(3, project.color)
        .bind(4, project.icon)
        .bind(5, project.sort_order)
        .bind(6, project.created_at);
    if (auto done = insert->run(); !done) return std::unexpected(done.error());
    return project;
  });
}

}  // namespace tesmo_core::store
