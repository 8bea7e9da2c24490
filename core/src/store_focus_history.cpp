// Focus session history: writing a session by hand (backfill over focused screen activity), the overlap and
// coverage tests settlement shares, the lists behind the history views, and deleting sessions under the
// store's deletion authorization.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <string>
#include <vector>

#include "day_range_rows.hpp"
#include "focus_history.hpp"
#include "page_cache.hpp"
#include "sqlite.hpp"
#include "store_internals.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/summary.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::focus {

Result<bool> overlaps_focus(sqlite::Connection& connection, time::Timestamp start, time::Timestamp end) {
  auto stmt = connection.prepare("SELECT end_at FROM focus_sessions WHERE start_at < ?1 ORDER BY start_at DESC LIMIT 1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, end);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  return *row && stmt->column_int64(0) > start.seconds();
}

Result<void> verify_coverage(sqlite::Connection& connection, time::Timestamp start, time::Timestamp end) {
  // Rows never overlap, so of the rows starting before ?1 only the latest can reach into the range.
  auto stmt = connection.prepare(
      "SELECT start_at, end_at, category, is_afk, continuity_id FROM screen_activities "
      "WHERE start_at >= COALESCE((SELECT CASE WHEN p.end_at > ?1 THEN p.start_at END FROM "
      "(SELECT start_at, end_at FROM screen_activities WHERE start_at < ?1 ORDER BY start_at DESC LIMIT 1) AS p), "
      "?1) AND start_at < ?2 AND end_at > ?1 ORDER BY start_at");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, start).bind(2, end);
  std::int64_t cursor = start.seconds();
  std::optional<std::string> previous_continuity;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    std::string continuity = stmt->column_text(4);
    const bool broken = stmt->column_int64(0) > cursor || stmt->column_int64(2) != Category::Focus ||
                        stmt->column_int64(3) != 0 || (previous_continuity && *previous_continuity != continuity);
    if (broken) return std::unexpected(Error::backfill_gap());
    cursor = stmt->column_int64(1);
    previous_continuity = std::move(continuity);
  }
  if (cursor < end.seconds()) return std::unexpected(Error::backfill_gap());
  return {};
}

Result<Uuid> insert_session(sqlite::Connection& connection, const time::ReportZone& zone, const SessionRow& row) {
  auto day = zone.day_at(row.interval.start());
  if (!day) return std::unexpected(day.error());
  const Uuid id = Uuid::generate_v4();
  auto stmt = connection.prepare(
      "INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, source, session_note, "
      "created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id.text())
      .bind(2, row.task_id)
      .bind(3, row.project_id)
      .bind(4, row.interval.start())
      .bind(5, row.interval.end())
      .bind(6, time::format_date(*day))
      .bind(7, row.source)
      .bind(8, row.note)
      .bind(9, row.created_at);
  if (auto inserted = stmt->run(); !inserted) return std::unexpected(inserted.error());
  return id;
}

}  // namespace tesmo_core::focus

namespace tesmo_core::store {
namespace {

// The longest window of days the history reads.
constexpr std::uint32_t kMaxFocusWindowDays = 366;

// Sessions overlapping [?1, ?2), newest first. Sessions never overlap, so of those starting before ?1 only the
// latest can reach into the range: the scan starts there and stays on the focus_by_start index, walked back from
// the newest start. The project names are few and looked up from one read of them (ProjectNames), which spares
// two searches per session.
#define TESMO_FOCUS_LIST_SQL(title, join)                                                                        \
  "SELECT f.id, f.task_id, f.project_id, " title ", f.start_at, f.end_at, f.duration_sec, f.date_str, "         \
  "f.source, f.session_note, f.created_at FROM focus_sessions AS f " join                                       \
  "WHERE f.start_at >= COALESCE((SELECT CASE WHEN c.end_at > ?1 THEN c.start_at END FROM "                     \
  "(SELECT start_at, end_at FROM focus_sessions WHERE start_at < ?1 ORDER BY start_at DESC LIMIT 1) AS c), ?1) " \
  "AND f.start_at < ?2 AND f.end_at > ?1 ORDER BY f.start_at DESC"
#define TESMO_FOCUS_TITLED_SQL TESMO_FOCUS_LIST_SQL("t.title", "LEFT JOIN tasks AS t ON t.id = f.task_id ")
// The same rows without the titles, for a caller whose task list (TaskTitles) already holds them: the join costs
// one search of the tasks table per session.
#define TESMO_FOCUS_UNTITLED_SQL TESMO_FOCUS_LIST_SQL("NULL", "")
constexpr std::string_view kListSql = TESMO_FOCUS_TITLED_SQL;
constexpr std::string_view kUntitledListSql = TESMO_FOCUS_UNTITLED_SQL;
// The same with the id as the second key, for sessions that share a start (see list_focus_sessions).
constexpr std::string_view kListTiedSql = TESMO_FOCUS_TITLED_SQL ", f.id DESC";
constexpr std::string_view kUntitledListTiedSql = TESMO_FOCUS_UNTITLED_SQL ", f.id DESC";
#undef TESMO_FOCUS_UNTITLED_SQL
#undef TESMO_FOCUS_TITLED_SQL
#undef TESMO_FOCUS_LIST_SQL

Result<std::optional<Uuid>> optional_id(const sqlite::Statement& stmt, int column, std::string_view noun) {
  if (stmt.is_null(column)) return std::optional<Uuid>();
  auto id = Uuid::parse(stmt.column_view(column), noun);
  if (!id) return std::unexpected(id.error());
  return std::optional<Uuid>(*id);
}

// Every project's name by its stored id text, as the join on projects.id would find it. Read when the first
// session asks, so an empty window reads nothing more.
class ProjectNames {
 public:
  explicit ProjectNames(sqlite::Connection& connection) : connection_(connection) {}

  // The name of the project whose id is exactly the column's text; nothing for NULL or an id no project has.
  Result<std::optional<std::string>> find(const sqlite::Statement& stmt, int column) {
    if (stmt.is_null(column)) return std::optional<std::string>();
    if (!loaded_) {
      if (auto read = load(); !read) return std::unexpected(read.error());
    }
    const std::string_view id = stmt.column_view(column);
    auto found = std::lower_bound(by_id_.begin(), by_id_.end(), id,
                                  [](const auto& entry, std::string_view key) { return entry.first < key; });
    if (found == by_id_.end() || found->first != id) return std::optional<std::string>();
    return std::optional<std::string>(found->second);
  }

 private:
  Result<void> load() {
    auto stmt = connection_.prepare("SELECT id, name FROM projects");
    if (!stmt) return std::unexpected(stmt.error());
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      by_id_.emplace_back(stmt->column_text(0), stmt->column_text(1));
    }
    std::sort(by_id_.begin(), by_id_.end());
    loaded_ = true;
    return {};
  }

  sqlite::Connection& connection_;
  bool loaded_ = false;
  std::vector<std::pair<std::string, std::string>> by_id_;
};

// The task title comes from `titles` when given, else from the row's own column.
Result<FocusSession> read_session(const sqlite::Statement& stmt, ProjectNames& projects, const TaskTitles* titles) {
  auto id = Uuid::parse(stmt.column_view(0), "focus session id");
  if (!id) return std::unexpected(id.error());
  auto task_id = optional_id(stmt, 1, "task id");
  if (!task_id) return std::unexpected(task_id.error());
  auto project_id = optional_id(stmt, 2, "project id");
  if (!project_id) return std::unexpected(project_id.error());
  auto project_name = projects.find(stmt, 2);
  if (!project_name) return std::unexpected(project_name.error());
  return FocusSession{
      .id = *id,
      .task_id = *task_id,
      .project_id = *project_id,
      .task_title = titles == nullptr ? stmt.column_optional_text(3)
                    : stmt.is_null(1)   ? std::nullopt
                                        : titles->find(stmt.column_view(1)),
      .project_name = std::move(*project_name),
      .start_at = stmt.column_int64(4),
      .end_at = stmt.column_int64(5),
      .duration_sec = stmt.column_int64(6),
      .date_str = stmt.column_text(7),
      .source = stmt.column_text(8),
      .session_note = stmt.column_optional_text(9),
      .created_at = stmt.column_int64(10),
  };
}

// Whether [start, end) overlaps the focus in progress: its running segment counts up to the later of its last
// checkpoint and `now`; each closed segment counts as stored.
Result<bool> overlaps_active_focus(sqlite::Connection& connection, time::Timestamp start, time::Timestamp end,
                                   time::Timestamp now) {
  {
    auto stmt = connection.prepare(
        "SELECT status, segment_start_at, checkpoint_end_at FROM active_focus WHERE singleton = 1");
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (*row && stmt->column_text(0) == "running" && !stmt->is_null(1)) {
      const std::int64_t segment_start = stmt->column_int64(1);
      const std::int64_t reached = std::max(stmt->column_optional_int64(2).value_or(now.seconds()), now.seconds());
      if (segment_start < end.seconds() && reached > start.seconds()) return true;
    }
  }
  auto stmt = connection.prepare(
      "SELECT EXISTS (SELECT 1 FROM active_focus_segments WHERE start_at < ?2 AND end_at > ?1)");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, start).bind(2, end);
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  return stmt->column_int64(0) != 0;
}

// The first day of the window of `days` report days that ends with `today` (0 and 1 both mean today only).
Result<time::LocalDate> window_first_day(time::LocalDate today, std::uint32_t days) {
  const std::uint32_t back = days == 0 ? 0 : std::min(days, kMaxFocusWindowDays) - 1;
  const time::LocalDate first{std::chrono::sys_days(today) - std::chrono::days(back)};
  if (!first.ok()) return std::unexpected(Error::invalid("report date range"));
  return first;
}

// Puts the id into the store's deletion authorization slot (or empties it). The slot's lock is held only for
// the assignment, never while a statement runs, because the SQL function takes it itself.
Result<void> set_delete_authorization(FocusDeleteAuthorization& slot, std::optional<std::string> id_text) {
  try {
    std::lock_guard lock(slot.mutex);
    slot.session_id = std::move(id_text);
  } catch (const std::system_error&) {
    return std::unexpected(Error::missing_connection_feature("focus deletion authorization"));
  }
  return {};
}

// Deletes one session while the slot names it, and empties the slot whatever the delete did; a failure to empty
// it wins over the delete's own error. A delete that removed nothing is NotFound "focus session".
Result<void> delete_authorized(Store& store, const std::string& id_text) {
  FocusDeleteAuthorization& slot = store.focus_delete_authorization();
  if (auto granted = set_delete_authorization(slot, id_text); !granted) return granted;
  Result<void> removed = [&]() -> Result<void> {
    auto stmt = connection_of(store).prepare("DELETE FROM focus_sessions WHERE id = ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto run = stmt->bind(1, id_text).run(); !run) return run;
    if (stmt->changes() == 0) return std::unexpected(Error::not_found("focus session"));
    return {};
  }();
  if (auto revoked = set_delete_authorization(slot, std::nullopt); !revoked) return revoked;
  return removed;
}

}  // namespace

Result<Uuid> Store::save_focus(std::optional<Uuid> task_id, time::Interval interval,
                               std::optional<std::string_view> note, time::Timestamp now, bool backfill) {
  // Chronology comes first, before any transaction: a session may end at `now` but not after it.
  if (now < interval.end()) return std::unexpected(Error::invalid("focus recording chronology"));

  return sqlite::write_transaction(connection(), [&]() -> Result<Uuid> {
    auto active = overlaps_active_focus(connection(), interval.start(), interval.end(), now);
    if (!active) return std::unexpected(active.error());
    if (*active) return std::unexpected(Error::overlap("pending active focus"));

    auto stored = focus::overlaps_focus(connection(), interval.start(), interval.end());
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return std::unexpected(Error::overlap("focus session"));

    if (backfill) {
      if (auto covered = focus::verify_coverage(connection(), interval.start(), interval.end()); !covered) {
        return std::unexpected(covered.error());
      }
    }

    focus::SessionRow row{.task_id = std::nullopt,
                          .project_id = std::nullopt,
                          .interval = interval,
                          .source = backfill ? "backfill" : "timer",
                          .note = std::nullopt,
                          .created_at = now};
    if (task_id) {
      row.task_id = task_id->text();
      auto stmt = connection().prepare("SELECT project_id FROM tasks WHERE id = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, *row.task_id);
      auto found = stmt->step();
      if (!found) return std::unexpected(found.error());
      if (!*found) return std::unexpected(Error::not_found("task"));
      row.project_id = stmt->column_text(0);
    }
    if (note) {
      const std::string_view trimmed = text::trim_white_space(*note);
      if (!trimmed.empty()) row.note = std::string(trimmed);
    }

    auto id = focus::insert_session(connection(), zone(), row);
    if (!id) return std::unexpected(id.error());
    auto slices = zone().slices(interval);
    if (!slices) return std::unexpected(slices.error());
    for (const time::DaySlice& slice : *slices) {
      if (auto refreshed = summary::refresh_day(connection(), zone(), slice.date, now); !refreshed) {
        return std::unexpected(refreshed.error());
      }
    }
    return *id;
  });
}

Result<Uuid> Store::backfill(std::optional<Uuid> task_id, time::Interval interval, time::Timestamp now) {
  return save_focus(task_id, interval, std::nullopt, now, true);
}

Result<std::vector<FocusSession>> Store::list_focus_sessions(time::LocalDate from, time::LocalDate to,
                                                             const TaskTitles* titles) {
  // The list is newest first, then by id text. Sessions never overlap, so no two start at the same second and
  // the walk back along focus_by_start gives the whole order without a sort. Should two ever share a start, or
  // a row be malformed (the first one in list order decides the error), the list is read again in full order.
  ProjectNames projects(connection());
  auto read = [&](const sqlite::Statement& stmt) { return read_session(stmt, projects, titles); };
  const std::string_view sql = titles == nullptr ? kListSql : kUntitledListSql;
  auto sessions = sqlite::read_day_range(connection(), zone(), from, to, sql, "focus date range", read);
  if (sessions && std::adjacent_find(sessions->begin(), sessions->end(), [](const auto& a, const auto& b) {
                    return a.start_at == b.start_at;
                  }) == sessions->end()) {
    return sessions;
  }
  const std::string_view tied_sql = titles == nullptr ? kListTiedSql : kUntitledListTiedSql;
  return sqlite::read_day_range(connection(), zone(), from, to, tied_sql, "focus date range", read);
}

Result<time::Interval> Store::focus_window_bounds(time::Timestamp now, std::uint32_t days) {
  auto today = zone().day_at(now);
  if (!today) return std::unexpected(today.error());
  auto first = window_first_day(*today, days);
  if (!first) return std::unexpected(first.error());
  auto first_bounds = zone().bounds(*first);
  if (!first_bounds) return std::unexpected(first_bounds.error());
  auto today_bounds = zone().bounds(*today);
  if (!today_bounds) return std::unexpected(today_bounds.error());
  return time::Interval::create(first_bounds->start(), today_bounds->end());
}

Result<std::vector<FocusSession>> Store::focus_sessions_window(time::Timestamp now, std::uint32_t days,
                                                               const TaskTitles* titles) {
  auto today = zone().day_at(now);
  if (!today) return std::unexpected(today.error());
  auto first = window_first_day(*today, days);
  if (!first) return std::unexpected(first.error());
  return list_focus_sessions(*first, *today, titles);
}

Result<void> Store::delete_focus_session(const Uuid& id, time::Timestamp now) {
  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    const std::string id_text = id.text();
    std::int64_t start_at = 0;
    std::int64_t end_at = 0;
    {
      auto stmt = connection().prepare("SELECT start_at, end_at FROM focus_sessions WHERE id = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, id_text);
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return std::unexpected(Error::not_found("focus session"));
      start_at = stmt->column_int64(0);
      end_at = stmt->column_int64(1);
    }
    auto interval = time::Interval::create(start_at, end_at);
    if (!interval) return std::unexpected(interval.error());
    if (now < interval->end()) return std::unexpected(Error::invalid("focus deletion chronology"));
    auto slices = zone().slices(*interval);
    if (!slices) return std::unexpected(slices.error());

    if (auto removed = delete_authorized(*this, id_text); !removed) return removed;
    for (const time::DaySlice& slice : *slices) {
      if (auto refreshed = summary::refresh_day(connection(), zone(), slice.date, now); !refreshed) return refreshed;
    }
    return {};
  });
}

Result<std::uint64_t> Store::purge_focus_sessions_before(time::Timestamp cutoff, time::Timestamp now,
                                                          const std::function<Result<void>()>& before_commit) {
  const sqlite::ScopedPageCache cache(connection());  // every task row is rewritten besides the sessions
  return sqlite::write_transaction(connection(), [&]() -> Result<std::uint64_t> {
    std::vector<std::string> ids;
    std::set<std::chrono::sys_days> days;
    {
      // end_at <= cutoff implies start_at < cutoff, which keeps the read on the focus_by_start index.
      auto stmt = connection().prepare(
          "SELECT id, start_at, end_at FROM focus_sessions WHERE start_at < ?1 AND end_at <= ?1 ORDER BY start_at");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, cutoff);
      while (true) {
        auto row = stmt->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        auto interval = time::Interval::create(stmt->column_int64(1), stmt->column_int64(2));
        if (!interval) return std::unexpected(interval.error());
        auto slices = zone().slices(*interval);
        if (!slices) return std::unexpected(slices.error());
        for (const time::DaySlice& slice : *slices) days.insert(std::chrono::sys_days(slice.date));
        ids.push_back(stmt->column_text(0));
      }
    }
    for (const std::string& id_text : ids) {
      if (auto removed = delete_authorized(*this, id_text); !removed) return std::unexpected(removed.error());
    }
    if (!ids.empty()) {
      // One update over every task: the schema's guard checks each total and advances each task's revision.
      auto stmt = connection().prepare(
          "UPDATE tasks SET actual_sec = COALESCE((SELECT SUM(f.duration_sec) FROM focus_sessions AS f "
          "WHERE f.task_id = tasks.id), 0)");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto updated = stmt->run(); !updated) return std::unexpected(updated.error());
    }
    for (std::chrono::sys_days day : days) {
      if (auto refreshed = summary::refresh_day(connection(), zone(), time::LocalDate{day}, now); !refreshed) {
        return std::unexpected(refreshed.error());
      }
    }
    if (before_commit) {
      if (auto ready = before_commit(); !ready) return std::unexpected(ready.error());
    }
    return static_cast<std::uint64_t>(ids.size());
  });
}

}  // namespace tesmo_core::store
