// Tasks and their tags: creation, edits, status changes, deletion and the reads behind the task list.

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "task_scan.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/summary.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::store {

namespace {

constexpr std::string_view kTaskNoun = "task";
constexpr std::size_t kMaxTagScalars = 32;

// The columns of a task row after its id, in the order read_task_columns expects them.
constexpr std::string_view kQueryTaskSql =
    "SELECT project_id, parent_id, title, notes, status, estimated_sec, actual_sec, due_date, sort_order, "
    "completed_at, created_at, updated_at FROM tasks WHERE id = ?1";
constexpr std::string_view kQueryTagsSql = "SELECT tag FROM task_tags WHERE task_id = ?1 ORDER BY tag";
// Both tables are WITHOUT ROWID and keyed by the task id first, so these are one walk along each table's key
// with no sorter, and the tags arrive grouped by task in the same order as the tasks.
constexpr std::string_view kScanTasksSql =
    "SELECT id, project_id, parent_id, title, notes, status, estimated_sec, actual_sec, due_date, sort_order, "
    "completed_at, created_at, updated_at FROM tasks ORDER BY id";
constexpr std::string_view kScanTagsSql = "SELECT task_id, tag FROM task_tags ORDER BY task_id, tag";
constexpr std::string_view kInsertTagSql = "INSERT INTO task_tags (task_id, project_id, tag) VALUES (?1, ?2, ?3)";

// Where a task stands in the list: by sort order, newest first, then by id text, for which the task's position
// in the walk along the key stands.
struct ListPlace {
  std::int64_t sort_order;
  std::int64_t created_at;
  std::size_t rank;
  bool operator<(const ListPlace& other) const {
    if (sort_order != other.sort_order) return sort_order < other.sort_order;
    if (created_at != other.created_at) return created_at > other.created_at;
    return rank < other.rank;
  }
};

bool contains_nul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

Result<std::optional<time::Timestamp>> optional_timestamp(std::optional<std::int64_t> seconds) {
  if (!seconds) return std::optional<time::Timestamp>{};
  auto at = time::Timestamp::create(*seconds);
  if (!at) return std::unexpected(at.error());
  return std::optional<time::Timestamp>(*at);
}

// Fills a task from the twelve columns that follow its id, starting at `first`. The ids and the status are
// parsed before the instants, so a malformed row reports the column nouns first.
Result<void> read_task_columns(const sqlite::Statement& row, int first, Task& task) {
  auto project_id = Uuid::parse(row.column_view(first), "project id");
  if (!project_id) return std::unexpected(project_id.error());
  task.project_id = *project_id;
  if (!row.is_null(first + 1)) {
    auto parent_id = Uuid::parse(row.column_view(first + 1), "parent task id");
    if (!parent_id) return std::unexpected(parent_id.error());
    task.parent_id = *parent_id;
  }
  task.title = row.column_view(first + 2);
  task.notes = row.column_optional_text(first + 3);
  auto status = TaskStatus::parse(row.column_view(first + 4));
  if (!status) return std::unexpected(status.error());
  task.status = *status;
  task.estimated_sec = row.column_int64(first + 5);
  task.actual_sec = row.column_int64(first + 6);
  auto due = optional_timestamp(row.column_optional_int64(first + 7));
  if (!due) return std::unexpected(due.error());
  task.due_date = *due;
  task.sort_order = row.column_int64(first + 8);
  auto completed = optional_timestamp(row.column_optional_int64(first + 9));
  if (!completed) return std::unexpected(completed.error());
  task.completed_at = *completed;
  auto created = time::Timestamp::create(row.column_int64(first + 10));
  if (!created) return std::unexpected(created.error());
  task.created_at = *created;
  auto updated = time::Timestamp::create(row.column_int64(first + 11));
  if (!updated) return std::unexpected(updated.error());
  task.updated_at = *updated;
  return {};
}

// Trimmed title; empty or holding NUL is Invalid "task title".
Result<std::string> clean_title(std::string_view raw) {
  std::string_view title = text::trim_white_space(raw);
  if (title.empty() || contains_nul(title)) return std::unexpected(Error::invalid("task title"));
  return std::string(title);
}

// Trimmed notes; empty notes become absent. Notes may hold NUL.
std::optional<std::string> clean_notes(const std::optional<std::string>& raw) {
  if (!raw) return std::nullopt;
  std::string_view notes = text::trim_white_space(*raw);
  if (notes.empty()) return std::nullopt;
  return std::string(notes);
}

Result<void> insert_tags(sqlite::Connection& connection, const std::string& task_id, const std::string& project_id,
                         const std::vector<std::string>& tags) {
  for (const auto& tag : tags) {
    auto insert = connection.prepare(kInsertTagSql);
    if (!insert) return std::unexpected(insert.error());
    insert->bind(1, task_id).bind(2, project_id).bind(3, tag);
    if (auto done = insert->run(); !done) return done;
  }
  return {};
}

Result<void> refresh_day_of(Store& store, std::int64_t instant, time::Timestamp now) {
  auto at = time::Timestamp::create(instant);
  if (!at) return std::unexpected(at.error());
  auto day = store.zone().day_at(*at);
  if (!day) return std::unexpected(day.error());
  return summary::refresh_day(connection_of(store), store.zone(), *day, now);
}

// True when the query (one parameter, the task id) finds a row.
Result<bool> any_row(sqlite::Connection& connection, std::string_view sql, const std::string& task_id) {
  auto query = connection.prepare(sql);
  if (!query) return std::unexpected(query.error());
  query->bind(1, task_id);
  return query->step();
}

}  // namespace

Result<std::vector<std::string>> normalize_tags(const std::vector<std::string>& raw_tags) {
  std::vector<std::string> tags;
  std::unordered_set<std::string_view> seen;
  tags.reserve(raw_tags.size());
  for (const auto& raw : raw_tags) {
    std::string_view tag = text::trim_white_space(raw);
    while (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
    tag = text::trim_white_space(tag);
    if (tag.empty()) continue;
    // Malformed UTF-8 cannot be measured in scalars, so it is refused like an over-long tag.
    auto scalars = text::scalar_count(tag);
    if (contains_nul(tag) || !scalars || *scalars > kMaxTagScalars) return std::unexpected(Error::invalid("task tag"));
    if (!seen.insert(tag).second) continue;
    tags.emplace_back(tag);
  }
  return tags;
}

Result<time::Timestamp> later_updated_at(time::Timestamp now, std::int64_t stored_updated_at) {
  return time::Timestamp::create(std::max(now.seconds(), stored_updated_at));
}

Result<std::optional<Task>> query_task(sqlite::Connection& connection, const Uuid& id) {
  const std::string id_text = id.text();
  std::optional<Task> task;
  {
    auto row = connection.prepare(kQueryTaskSql);
    if (!row) return std::unexpected(row.error());
    row->bind(1, id_text);
    auto found = row->step();
    if (!found) return std::unexpected(found.error());
    if (!*found) return std::optional<Task>{};
    task.emplace();
    task->id = id;
    if (auto read = read_task_columns(*row, 0, *task); !read) return std::unexpected(read.error());
  }
  auto tags = connection.prepare(kQueryTagsSql);
  if (!tags) return std::unexpected(tags.error());
  tags->bind(1, id_text);
  while (true) {
    auto next = tags->step();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    task->tags.push_back(tags->column_text(0));
  }
  return task;
}

Result<TaskState> task_state(sqlite::Connection& connection, const Uuid& id) {
  auto row = connection.prepare("SELECT status, updated_at, completed_at FROM tasks WHERE id = ?1");
  if (!row) return std::unexpected(row.error());
  row->bind(1, id.text());
  auto found = row->step();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(Error::not_found(kTaskNoun));
  return TaskState{row->column_text(0), row->column_int64(1), row->column_optional_int64(2)};
}

Result<Uuid> Store::create_task_with_tags(const NewTask& task, const std::vector<std::string>& raw_tags) {
  auto tags = normalize_tags(raw_tags);
  if (!tags) return std::unexpected(tags.error());
  auto title = clean_title(task.title);
  if (!title) return std::unexpected(title.error());
  const std::optional<std::string> notes = clean_notes(task.notes);

  return sqlite::write_transaction(connection(), [&]() -> Result<Uuid> {
    const Uuid id = Uuid::generate_v4();
    const std::string id_str = id.text();
    const std::string project_str = task.project_id.text();
    {
      auto insert = connection().prepare(
          "INSERT INTO tasks (id, project_id, parent_id, title, notes, estimated_sec, due_date, sort_order, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?9)");
      if (!insert) return std::unexpected(insert.error());
      insert->bind(1, id_str)
          .bind(2, project_str)
          .bind(3, id_text(task.parent_id))
          .bind(4, *title)
          .bind(5, notes)
          .bind(6, task.estimated_sec)
          .bind(7, task.due_date)
          .bind(8, task.sort_order)
          .bind(9, task.created_at);
      if (auto done = insert->run(); !done) return std::unexpected(done.error());
    }
    if (auto done = insert_tags(connection(), id_str, project_str, *tags); !done) {
      return std::unexpected(done.error());
    }
    return id;
  });
}

Result<Task> Store::update_task(const Uuid& id, const TaskEdit& edit, time::Timestamp now) {
  auto title = clean_title(edit.title);
  if (!title) return std::unexpected(title.error());
  const std::optional<std::string> notes = clean_notes(edit.notes);
  auto tags = normalize_tags(edit.tags);
  if (!tags) return std::unexpected(tags.error());
  if (edit.estimated_sec < 0) return std::unexpected(Error::invalid("task estimate"));

  return sqlite::write_transaction(connection(), [&]() -> Result<Task> {
    auto current = query_task(connection(), id);
    if (!current) return std::unexpected(current.error());
    if (!*current) return std::unexpected(Error::not_found(kTaskNoun));
    auto updated_at = later_updated_at(now, (*current)->updated_at.seconds());
    if (!updated_at) return std::unexpected(updated_at.error());

    const std::string id_str = id.text();
    {
      auto update = connection().prepare(
          "UPDATE tasks SET title = ?2, notes = ?3, estimated_sec = ?4, due_date = ?5, updated_at = ?6 "
          "WHERE id = ?1");
      if (!update) return std::unexpected(update.error());
      update->bind(1, id_str)
          .bind(2, *title)
          .bind(3, notes)
          .bind(4, edit.estimated_sec)
          .bind(5, edit.due_date)
          .bind(6, *updated_at);
      if (auto done = update->run(); !done) return std::unexpected(done.error());
    }
    {
      auto clear = connection().prepare("DELETE FROM task_tags WHERE task_id = ?1");
      if (!clear) return std::unexpected(clear.error());
      clear->bind(1, id_str);
      if (auto done = clear->run(); !done) return std::unexpected(done.error());
    }
    if (auto done = insert_tags(connection(), id_str, (*current)->project_id.text(), *tags); !done) {
      return std::unexpected(done.error());
    }
    auto stored = query_task(connection(), id);
    if (!stored) return std::unexpected(stored.error());
    if (!*stored) return std::unexpected(Error::not_found(kTaskNoun));
    return std::move(**stored);
  });
}

Result<void> Store::set_task_status(const Uuid& id, TaskStatus status, time::Timestamp now) {
  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    auto state = task_state(connection(), id);
    if (!state) return std::unexpected(state.error());
    // The guard runs even when nothing would change, so a stale caller always learns its clock is behind.
    if (now.seconds() < state->updated_at) return std::unexpected(Error::invalid("task update chronology"));
    if (state->status == status.text()) return {};

    const bool completing = status == TaskStatus::Completed;
    {
      auto update =
          connection().prepare("UPDATE tasks SET status = ?2, completed_at = ?3, updated_at = ?4 WHERE id = ?1");
      if (!update) return std::unexpected(update.error());
      update->bind(1, id.text()).bind(2, status.text()).bind(4, now);
      if (completing) {
        update->bind(3, now);
      } else {
        update->bind_null(3);
      }
      if (auto done = update->run(); !done) return done;
    }
    // A completion leaves or enters exactly one day: the old completion's day, else today when completing.
    if (state->completed_at) return refresh_day_of(*this, *state->completed_at, now);
    if (completing) return refresh_day_of(*this, now.seconds(), now);
    return {};
  });
}

Result<void> Store::delete_task(const Uuid& id, time::Timestamp now) {
  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    auto state = task_state(connection(), id);
    if (!state) return std::unexpected(state.error());
    if (now.seconds() < state->updated_at) return std::unexpected(Error::invalid("task delete chronology"));

    const std::string id_str = id.text();
    // The references are tested in a fixed order so the user always hears about the most immediate one.
    struct Reference {
      std::string_view sql;
      std::string_view noun;
    };
    static constexpr Reference kReferences[] = {
        {"SELECT 1 FROM active_focus WHERE task_id = ?1", "active focus timer"},
        {"SELECT 1 FROM focus_sessions WHERE task_id = ?1 LIMIT 1", "focus history"},
        {"SELECT 1 FROM tasks WHERE parent_id = ?1 LIMIT 1", "child tasks"},
    };
    for (const auto& reference : kReferences) {
      auto used = any_row(connection(), reference.sql, id_str);
      if (!used) return std::unexpected(used.error());
      if (*used) return std::unexpected(Error::task_in_use(reference.noun));
    }
    {
      auto erase = connection().prepare("DELETE FROM tasks WHERE id = ?1");
      if (!erase) return std::unexpected(erase.error());
      erase->bind(1, id_str);
      if (auto done = erase->run(); !done) return done;
      if (erase->changes() == 0) return std::unexpected(Error::not_found(kTaskNoun));
    }
    if (state->completed_at) return refresh_day_of(*this, *state->completed_at, now);
    return {};
  });
}

Result<Task> Store::get_task(const Uuid& id) {
  auto task = query_task(connection(), id);
  if (!task) return std::unexpected(task.error());
  if (!*task) return std::unexpected(Error::not_found(kTaskNoun));
  return std::move(**task);
}

Result<std::vector<Task>> Store::list_tasks() {
  auto scan = scan_tasks(*this);
  if (!scan) return std::unexpected(std::move(scan.error()));
  return order_tasks(std::move(*scan));
}

Result<TaskScan> scan_tasks(Store& store) {
  sqlite::Connection& connection = connection_of(store);
  auto rows = connection.prepare(kScanTasksSql);
  if (!rows) return std::unexpected(rows.error());
  auto tags = connection.prepare(kScanTagsSql);
  if (!tags) return std::unexpected(tags.error());
  // The task id of the tag row at hand, valid while more_tags.
  std::string_view tag_task;
  bool more_tags = true;
  auto next_tag = [&]() -> Result<void> {
    auto next = tags->step();
    if (!next) return std::unexpected(next.error());
    more_tags = *next;
    if (more_tags) tag_task = tags->column_view(0);
    return {};
  };
  if (auto started = next_tag(); !started) return std::unexpected(started.error());

  TaskScan scan;
  std::vector<std::string> task_tags;
  while (true) {
    auto next = rows->step();
    if (!next) return std::unexpected(next.error());
    if (!*next) break;
    const std::size_t position = scan.tasks.size();
    const std::string_view id_text = rows->column_view(0);
    Task& task = scan.tasks.emplace_back();
    if (scan.ids_in_lower_case &&
        std::any_of(id_text.begin(), id_text.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) {
      scan.ids_in_lower_case = false;
    }
    // Tags of ids that are not in the table (none while foreign keys hold) are passed over.
    while (more_tags && tag_task < id_text) {
      if (auto stepped = next_tag(); !stepped) return std::unexpected(stepped.error());
    }
    if (more_tags && tag_task == id_text) {
      task_tags.clear();
      do {
        task_tags.emplace_back(tags->column_view(1));
        if (auto stepped = next_tag(); !stepped) return std::unexpected(stepped.error());
      } while (more_tags && tag_task == id_text);
      task.tags.assign(std::make_move_iterator(task_tags.begin()), std::make_move_iterator(task_tags.end()));
    }
    Result<void> read = [&]() -> Result<void> {
      auto id = Uuid::parse(id_text, "task id");
      if (!id) return std::unexpected(id.error());
      task.id = *id;
      return read_task_columns(*rows, 1, task);
    }();
    if (read) continue;
    // The row's sort keys come straight from their columns: the parsed task may not have reached them.
    const ListPlace place{rows->column_int64(9), rows->column_int64(11), position};
    if (!scan.failure ||
        place < ListPlace{scan.failure->sort_order, scan.failure->created_at, scan.failure->position}) {
      scan.failure.emplace(TaskScan::Failure{place.sort_order, place.created_at, position, std::move(read.error())});
    }
  }
  return scan;
}

Result<std::vector<Task>> order_tasks(TaskScan scan) {
  // A malformed row ends the listing with its error; of several, the one that comes first in the list decides.
  if (scan.failure) return std::unexpected(std::move(scan.failure->error));
  std::vector<ListPlace> places;
  places.reserve(scan.tasks.size());
  for (std::size_t rank = 0; rank < scan.tasks.size(); ++rank) {
    places.push_back({scan.tasks[rank].sort_order, scan.tasks[rank].created_at.seconds(), rank});
  }
  std::sort(places.begin(), places.end());
  std::vector<Task> tasks;
  tasks.reserve(scan.tasks.size());
  for (const ListPlace& place : places) tasks.push_back(std::move(scan.tasks[place.rank]));
  return tasks;
}

struct TaskListRead::Scan {
  std::optional<Result<TaskScan>> scan;
};

TaskListRead::TaskListRead() : scan_(std::make_unique<Scan>()) {}
TaskListRead::TaskListRead(TaskListRead&&) noexcept = default;
TaskListRead& TaskListRead::operator=(TaskListRead&&) noexcept = default;
TaskListRead::~TaskListRead() = default;

void TaskListRead::read(Store& store) { scan_->scan = scan_tasks(store); }

Result<std::vector<Task>> TaskListRead::take() {
  if (!scan_->scan) return std::unexpected(Error::invalid("task list"));
  auto scan = std::exchange(scan_->scan, std::nullopt);
  if (!*scan) return std::unexpected(std::move(scan->error()));
  return order_tasks(std::move(**scan));
}

std::optional<TaskTitles> TaskListRead::titles() const {
  const auto& scan = scan_->scan;
  if (!scan || !*scan || (*scan)->failure || !(*scan)->ids_in_lower_case) return std::nullopt;
  return TaskTitles((*scan)->tasks);
}

std::optional<std::string> TaskTitles::find(std::string_view id_text) const {
  // Every task's id is stored in lower case and read back as these bytes, so their text order is the ids'
  // order; a text in any other form is no task's.
  if (std::any_of(id_text.begin(), id_text.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) return std::nullopt;
  auto id = Uuid::parse(id_text, "task id");
  if (!id) return std::nullopt;
  auto found = std::lower_bound(tasks_.begin(), tasks_.end(), *id,
                                [](const Task& task, const Uuid& key) { return task.id < key; });
  if (found != tasks_.end() && found->id == *id) return found->title;
  return std::nullopt;
}

}  // namespace tesmo_core::store
