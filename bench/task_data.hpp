#pragma once
// A task database of a heavy user for the benchmarks: a few projects, thousands of tasks created over two
// years with a status mix, due dates and three tags each, and reminder receipts for most overdue tasks.
// Rows go in through one raw connection in one transaction (the schema's triggers still run), which is
// far quicker than one durable transaction per task.

#include <sqlite3.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_bench {

struct TaskDataShape {
  int tasks = 5000;
  int tags_per_task = 3;
  int tag_pool = 200;
  int projects = 4;
  std::int64_t now = 1733011200;  // 2024-12-01T00:00:00Z; tasks were created over the two years before it
  double due_share = 0.6;         // tasks with a due date, half of them already past
  double acknowledged_share = 1.0;  // overdue open tasks whose reminder has been acknowledged
};

// A fresh folder under the system temporary folder, removed with the object.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tesmo-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

namespace detail {

inline void check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
  }
}

class Insert {
 public:
  Insert(sqlite3* db, const char* sql) : db_(db) { check(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr), db, sql); }
  ~Insert() { sqlite3_finalize(stmt_); }
  Insert& text(int i, const std::string& value) {
    sqlite3_bind_text(stmt_, i, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Insert& integer(int i, std::int64_t value) {
    sqlite3_bind_int64(stmt_, i, value);
    return *this;
  }
  Insert& null(int i) {
    sqlite3_bind_null(stmt_, i);
    return *this;
  }
  void run() {
    check(sqlite3_step(stmt_), db_, "insert");
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace detail

// Creates the database at `path` and fills it; returns the ids of the tasks written.
inline std::vector<std::string> write_task_data(const std::filesystem::path& path, const TaskDataShape& shape) {
  {
    auto zone = tesmo_core::time::ReportZone::find("Asia/Shanghai");
    auto store = tesmo_core::store::Store::open(path, *zone);
    if (!store) throw std::runtime_error(store.error().message());
  }
  sqlite3* db = nullptr;
  detail::check(sqlite3_open(path.c_str(), &db), db, "open");
  detail::check(sqlite3_exec(db, "PRAGMA foreign_keys = ON; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");

  std::mt19937_64 random(20241201);
  std::vector<std::string> project_ids;
  {
    detail::Insert project(db,
                           "INSERT INTO projects (id, name, color, icon, sort_order, created_at) "
                           "VALUES (?1, ?2, '#80501d', 'inbox', ?3, ?4)");
    for (int p = 0; p < shape.projects; ++p) {
      project_ids.push_back(tesmo_core::new_id_text());
      project.text(1, project_ids.back()).text(2, "project " + std::to_string(p)).integer(3, p).integer(4, 0).run();
    }
  }
  std::vector<std::string> tag_pool;
  for (int t = 0; t < shape.tag_pool; ++t) tag_pool.push_back("tag-" + std::to_string(t));

  const std::int64_t two_years = 2 * 365 * 86400;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<std::string> task_ids;
  detail::Insert task(db,
                      "INSERT INTO tasks (id, project_id, title, notes, status, estimated_sec, due_date, sort_order, "
                      "completed_at, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  detail::Insert tag(db, "INSERT INTO task_tags (task_id, project_id, tag) VALUES (?1, ?2, ?3)");
  detail::Insert receipt(db,
                         "INSERT INTO reminder_receipts (task_id, due_date, revision) "
                         "SELECT task_id, ?2, due_revision FROM task_revisions WHERE task_id = ?1");
  for (int i = 0; i < shape.tasks; ++i) {
    const std::string id = tesmo_core::new_id_text();
    const std::string& project_id = project_ids[static_cast<std::size_t>(i) % project_ids.size()];
    const std::int64_t created = shape.now - two_years + static_cast<std::int64_t>(unit(random) * two_years);
    const double kind = unit(random);
    const char* status = kind < 0.70 ? "pending" : kind < 0.80 ? "in_progress" : kind < 0.95 ? "completed" : "cancelled";
    const bool completed = std::string_view(status) == "completed";
    std::optional<std::int64_t> due;
    if (unit(random) < shape.due_share) {
      // Half already due, half ahead.
      due = unit(random) < 0.5 ? created + static_cast<std::int64_t>(unit(random) * (shape.now - created))
                               : shape.now + 3600 + static_cast<std::int64_t>(unit(random) * 90 * 86400);
    }
    const std::int64_t updated = created + static_cast<std::int64_t>(unit(random) * (shape.now - created));
    task.text(1, id)
        .text(2, project_id)
        .text(3, "Task number " + std::to_string(i) + " with a title of ordinary length")
        .text(4, i % 3 == 0 ? "Some notes about what to do next." : "")
        .text(5, status)
        .integer(6, 1500)
        .integer(8, static_cast<std::int64_t>(random() % 64))
        .integer(10, created)
        .integer(11, updated);
    if (i % 3 != 0) task.null(4);
    due ? task.integer(7, *due) : task.null(7);
    completed ? task.integer(9, updated) : task.null(9);
    task.run();
    for (int t = 0; t < shape.tags_per_task; ++t) {
      const std::string& name =
          tag_pool[(static_cast<std::size_t>(i) * 7 + static_cast<std::size_t>(t) * 13) % tag_pool.size()];
      tag.text(1, id).text(2, project_id).text(3, name).run();
    }
    const bool open = !completed && std::string_view(status) != "cancelled";
    if (open && due && *due <= shape.now && unit(random) < shape.acknowledged_share) {
      receipt.text(1, id).integer(2, *due).run();
    }
    task_ids.push_back(id);
  }
  detail::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
  return task_ids;
}

// Gives the tasks already in a database (for example the two-year history of history_generator.hpp) the
// task-list shape above: three tags each, due dates for a share of them (half already past at `shape.now`),
// and reminder receipts for the overdue open ones.
inline void decorate_tasks(const std::filesystem::path& path, const TaskDataShape& shape) {
  sqlite3* db = nullptr;
  detail::check(sqlite3_open(path.c_str(), &db), db, "open");
  detail::check(sqlite3_exec(db, "PRAGMA foreign_keys = ON; BEGIN IMMEDIATE", nullptr, nullptr, nullptr), db, "begin");
  std::vector<std::pair<std::string, std::string>> tasks;  // id, project id
  std::vector<std::int64_t> created;
  std::vector<bool> open;
  {
    sqlite3_stmt* rows = nullptr;
    detail::check(sqlite3_prepare_v2(db, "SELECT id, project_id, created_at, status FROM tasks", -1, &rows, nullptr),
                  db, "select");
    while (sqlite3_step(rows) == SQLITE_ROW) {
      tasks.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(rows, 1)));
      created.push_back(sqlite3_column_int64(rows, 2));
      const std::string_view status = reinterpret_cast<const char*>(sqlite3_column_text(rows, 3));
      open.push_back(status == "pending" || status == "in_progress");
    }
    sqlite3_finalize(rows);
  }
  std::mt19937_64 random(20261218);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  detail::Insert due(db, "UPDATE tasks SET due_date = ?2 WHERE id = ?1");
  detail::Insert tag(db, "INSERT INTO task_tags (task_id, project_id, tag) VALUES (?1, ?2, ?3)");
  detail::Insert receipt(db,
                         "INSERT INTO reminder_receipts (task_id, due_date, revision) "
                         "SELECT task_id, ?2, due_revision FROM task_revisions WHERE task_id = ?1");
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const auto& [id, project_id] = tasks[i];
    for (int t = 0; t < shape.tags_per_task; ++t) {
      tag.text(1, id).text(2, project_id).text(3, "tag-" + std::to_string((i * 7 + t * 13) % shape.tag_pool)).run();
    }
    if (unit(random) >= shape.due_share) continue;
    const std::int64_t when = unit(random) < 0.5
                                  ? created[i] + static_cast<std::int64_t>(unit(random) * (shape.now - created[i]))
                                  : shape.now + 3600 + static_cast<std::int64_t>(unit(random) * 90 * 86400);
    due.text(1, id).integer(2, when).run();
    if (open[i] && when <= shape.now && unit(random) < shape.acknowledged_share) receipt.text(1, id).integer(2, when).run();
  }
  detail::check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
  sqlite3_close(db);
}

}  // namespace tesmo_bench
