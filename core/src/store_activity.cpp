// Screen activity rows: recording samples with the merge rule, the lists behind the screen reports, deleting one
// row and purging old rows. Every write refreshes the summaries of the days it touched in the same transaction.

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "activity_rows.hpp"
#include "day_range_rows.hpp"
#include "page_cache.hpp"
#include "row_changes.hpp"
#include "sqlite.hpp"
#include "tesmo_core/activity.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/summary.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::activity {
namespace {

// Rows that continue the slice: same observation and verdict, and touching it exactly at one end. The two
// unique indexes on start_at and end_at serve the two equalities, so the lookup is two index probes.
constexpr std::string_view kNeighbourSql =
    "SELECT id, end_at FROM screen_activities "
    "WHERE (end_at = ?8 OR start_at = ?9) AND date_str = ?1 AND continuity_id = ?2 AND app_id = ?3 "
    "AND app_name = ?4 AND category = ?5 AND activity_category = ?6 AND is_afk = ?7";

constexpr std::string_view kInsertSql =
    "INSERT INTO screen_activities (id, date_str, start_at, end_at, continuity_id, app_id, app_name, category, "
    "activity_category, is_afk) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)";

}  // namespace

Result<void> record_slice(sqlite::Connection& connection, const ActivitySample& sample, time::LocalDate day,
                          time::Timestamp start, time::Timestamp end) {
  const std::string day_text = time::format_date(day);
  const std::string continuity = sample.continuity_id.text();

  std::optional<std::string> previous;
  std::optional<std::string> next;
  std::int64_t next_end = 0;
  {
    auto stmt = connection.prepare(kNeighbourSql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, day_text)
        .bind(2, continuity)
        .bind(3, sample.app_id)
        .bind(4, sample.app_name)
        .bind(5, sample.category.stored())
        .bind(6, sample.activity_category.stored())
        .bind(7, sample.is_afk)
        .bind(8, start)
        .bind(9, end);
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) break;
      if (stmt->column_int64(1) == start.seconds()) {
        previous = stmt->column_text(0);
      } else {
        next = stmt->column_text(0);
        next_end = stmt->column_int64(1);
      }
    }
  }

  auto run = [&](std::string_view sql, auto&&... binds) -> Result<void> {
    auto stmt = connection.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    int index = 0;
    (stmt->bind(++index, binds), ...);
    return stmt->run();
  };

  if (!previous && !next) {
    return run(kInsertSql, new_id_text(), day_text, start, end, continuity, sample.app_id, sample.app_name,
               sample.category.stored(), sample.activity_category.stored(), sample.is_afk);
  }
  if (!previous) return run("UPDATE screen_activities SET start_at = ?2 WHERE id = ?1", *next, start);
  if (!next) return run("UPDATE screen_activities SET end_at = ?2 WHERE id = ?1", *previous, end);
  // Fusing: the successor goes first, because end_at is unique and the rows may not overlap.
  if (auto removed = run("DELETE FROM screen_activities WHERE id = ?1", *next); !removed) return removed;
  return run("UPDATE screen_activities SET end_at = ?2 WHERE id = ?1", *previous, next_end);
}

}  // namespace tesmo_core::activity

namespace tesmo_core::store {
namespace {

// Rows overlapping [?1, ?2). Rows never overlap, so of the rows starting before ?1 only the latest can reach
// into the range; the scan therefore starts at that row (or at ?1) and stays on the start_at index.
constexpr std::string_view kRangeSql =
    "SELECT id, date_str, start_at, end_at, duration_sec, continuity_id, app_id, app_name, category, "
    "activity_category, is_afk FROM screen_activities "
    "WHERE start_at >= COALESCE((SELECT CASE WHEN p.end_at > ?1 THEN p.start_at END FROM "
    "(SELECT start_at, end_at FROM screen_activities WHERE start_at < ?1 ORDER BY start_at DESC LIMIT 1) AS p), ?1) "
    "AND start_at < ?2 AND end_at > ?1 ORDER BY start_at, id";

// Fills `out` from the current row, reusing its strings' room: a long list read row by row allocates little.
Result<void> read_record_into(const sqlite::Statement& stmt, ScreenActivityRecord& out) {
  auto id = Uuid::parse(stmt.column_view(0), "screen activity id");
  if (!id) return std::unexpected(id.error());
  auto category = Category::from_stored(stmt.column_int64(8));
  if (!category) return std::unexpected(category.error());
  auto activity_category = ActivityCategory::from_stored(stmt.column_int64(9));
  if (!activity_category) return std::unexpected(activity_category.error());
  out.id = *id;
  out.date_str.assign(stmt.column_view(1));
  out.start_at = stmt.column_int64(2);
  out.end_at = stmt.column_int64(3);
  out.duration_sec = stmt.column_int64(4);
  out.continuity_id.assign(stmt.column_view(5));
  out.app_id.assign(stmt.column_view(6));
  out.app_name.assign(stmt.column_view(7));
  out.category = *category;
  out.activity_category = *activity_category;
  out.is_afk = stmt.column_int64(10) != 0;
  return {};
}

// The sums of the rows kRangeSql lists. A stored category out of range fails the list, so it fails the sums as
// well; the ids, which the sums do not read, are not looked at (matching a pattern on every row would cost more
// than the sums).
constexpr std::string_view kRangeTotalsSql =
    "SELECT coalesce(sum(duration_sec) FILTER (WHERE is_afk = 0), 0), "
    "coalesce(sum(duration_sec) FILTER (WHERE is_afk = 0 AND category = 1), 0), "
    "coalesce(sum(duration_sec) FILTER (WHERE is_afk <> 0), 0), "
    "count(*) FILTER (WHERE category NOT IN (-1, 0, 1) OR activity_category NOT BETWEEN 0 AND 8) "
    "FROM screen_activities "
    "WHERE start_at >= COALESCE((SELECT CASE WHEN p.end_at > ?1 THEN p.start_at END FROM "
    "(SELECT start_at, end_at FROM screen_activities WHERE start_at < ?1 ORDER BY start_at DESC LIMIT 1) AS p), ?1) "
    "AND start_at < ?2 AND end_at > ?1";

Result<ScreenActivityRecord> read_record(const sqlite::Statement& stmt) {
  ScreenActivityRecord record;
  if (auto read = read_record_into(stmt, record); !read) return std::unexpected(read.error());
  return record;
}

// Trimmed application text, or Invalid with the noun when it is blank or holds a NUL.
Result<std::string> checked_app_text(std::string_view raw, std::string_view noun) {
  const std::string_view trimmed = text::trim_white_space(raw);
  if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) return std::unexpected(Error::invalid(noun));
  return std::string(trimmed);
}

// The day's summary after one recorded slice. A slice adds its seconds to its day and changes nothing else
// there (rows never overlap, and extending or fusing rows keeps the day's sums), so a day that has its summary
// row takes the slice as a sum, as recomputing the day would come to, without reading the day's rows again on
// every sample. A day without a row yet is computed in full.
Result<void> add_slice_to_summary(sqlite::Connection& connection, const time::ReportZone& zone,
                                  const activity::ActivitySample& sample, const time::DaySlice& slice,
                                  time::Timestamp now) {
  const std::int64_t seconds = slice.end.seconds() - slice.start.seconds();
  const std::int64_t active = sample.is_afk ? 0 : seconds;
  auto stmt = connection.prepare(
      "UPDATE daily_summaries SET screen_active_sec = screen_active_sec + ?2, "
      "screen_focus_sec = screen_focus_sec + ?3, screen_distract_sec = screen_distract_sec + ?4, updated_at = ?5 "
      "WHERE date_str = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, time::format_date(slice.date))
      .bind(2, active)
      .bind(3, sample.category == Category::Focus ? active : 0)
      .bind(4, sample.category == Category::Distraction ? active : 0)
      .bind(5, now);
  if (auto updated = stmt->run(); !updated) return updated;
  // An idle slice on a day without a row leaves it without one, as the computation would.
  if (stmt->changes() > 0 || sample.is_afk) return {};
  return summary::refresh_day(connection, zone, slice.date, now);
}

}  // namespace

Result<void> Store::record_activity(const activity::ActivitySample& sample, time::Timestamp now) {
  if (now < sample.interval.end()) return std::unexpected(Error::invalid("activity recording chronology"));
  auto app_id = checked_app_text(sample.app_id, "app identity");
  if (!app_id) return std::unexpected(app_id.error());
  auto app_name = checked_app_text(sample.app_name, "app name");
  if (!app_name) return std::unexpected(app_name.error());
  activity::ActivitySample clean = sample;
  clean.app_id = std::move(*app_id);
  clean.app_name = std::move(*app_name);

  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    {
      auto last = connection().prepare(
          "SELECT end_at FROM screen_activities WHERE start_at < ?1 ORDER BY start_at DESC LIMIT 1");
      if (!last) return std::unexpected(last.error());
      last->bind(1, clean.interval.end());
      auto row = last->step();
      if (!row) return std::unexpected(row.error());
      if (*row && clean.interval.start().seconds() < last->column_int64(0)) {
        return std::unexpected(Error::overlap("screen activity"));
      }
    }
    auto slices = zone().slices(clean.interval);
    if (!slices) return std::unexpected(slices.error());
    for (const time::DaySlice& slice : *slices) {
      if (auto written = activity::record_slice(connection(), clean, slice.date, slice.start, slice.end); !written) {
        return written;
      }
      if (auto added = add_slice_to_summary(connection(), zone(), clean, slice, now); !added) return added;
    }
    return {};
  });
}

Result<std::vector<ScreenActivityRecord>> Store::list_screen_activities_range(time::LocalDate from,
                                                                               time::LocalDate to) {
  return sqlite::read_day_range(connection(), zone(), from, to, kRangeSql, "screen activity date range", read_record);
}

Result<void> Store::visit_screen_activities_range(time::LocalDate from, time::LocalDate to,
                                                  const std::function<void(const ScreenActivityRecord&)>& visit,
                                                  const std::function<void(std::size_t)>& expect) {
  if (expect) {
    // The rows starting inside the range, counted on the start index alone, and the one before that may reach in.
    auto counted = sqlite::visit_day_range(
        connection(), zone(), from, to, "SELECT count(*) FROM screen_activities WHERE start_at >= ?1 AND start_at < ?2",
        "screen activity date range", [&](const sqlite::Statement& stmt) {
          expect(static_cast<std::size_t>(stmt.column_int64(0)) + 1);
          return Result<void>{};
        });
    if (!counted) return counted;
  }
  ScreenActivityRecord record;
  return sqlite::visit_day_range(connection(), zone(), from, to, kRangeSql, "screen activity date range",
                                 [&](const sqlite::Statement& stmt) -> Result<void> {
                                   if (auto read = read_record_into(stmt, record); !read) return read;
                                   visit(record);
                                   return {};
                                 });
}

Result<activity::ScreenActivityTotals> Store::screen_activity_totals(time::LocalDate from, time::LocalDate to) {
  activity::ScreenActivityTotals totals;
  std::int64_t bad_categories = 0;
  auto summed = sqlite::visit_day_range(connection(), zone(), from, to, kRangeTotalsSql,
                                        "screen activity date range", [&](const sqlite::Statement& stmt) {
                                          totals.active_sec = stmt.column_int64(0);
                                          totals.focus_sec = stmt.column_int64(1);
                                          totals.afk_sec = stmt.column_int64(2);
                                          bad_categories = stmt.column_int64(3);
                                          return Result<void>{};
                                        });
  if (!summed) return std::unexpected(summed.error());
  if (bad_categories > 0) return std::unexpected(Error::invalid("activity category"));
  return totals;
}

Result<activity::ScreenActivityWindow> Store::list_screen_activities_window(time::Timestamp now,
                                                                             std::uint32_t days) {
  auto today = zone().day_at(now);
  if (!today) return std::unexpected(today.error());
  const std::uint32_t back = days == 0 ? 0 : std::min(days, activity::kMaxWindowDays) - 1;
  const time::LocalDate first{std::chrono::sys_days(*today) - std::chrono::days(back)};
  if (!first.ok()) return std::unexpected(Error::invalid("screen activity date range"));
  auto rows = list_screen_activities_range(first, *today);
  if (!rows) return std::unexpected(rows.error());
  return activity::ScreenActivityWindow{
      .rows = std::move(*rows), .first_day = time::format_date(first), .last_day = time::format_date(*today)};
}

Result<std::vector<ScreenActivityRecord>> Store::list_screen_activities_for_day(time::Timestamp instant) {
  auto day = zone().day_at(instant);
  if (!day) return std::unexpected(day.error());
  return list_screen_activities_range(*day, *day);
}

Result<void> Store::delete_screen_activity(const Uuid& id, time::Timestamp now) {
  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    const std::string id_text = id.text();
    std::string day_text;
    {
      auto stmt = connection().prepare("SELECT start_at, end_at, date_str FROM screen_activities WHERE id = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, id_text);
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return std::unexpected(Error::not_found("screen activity"));
      day_text = stmt->column_text(2);
    }
    {
      auto stmt = connection().prepare("DELETE FROM screen_activities WHERE id = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto removed = stmt->bind(1, id_text).run(); !removed) return removed;
    }
    auto day = time::parse_date(day_text);
    if (!day) return std::unexpected(Error::invalid("stored activity date"));
    return summary::refresh_day(connection(), zone(), *day, now);
  });
}

namespace {

struct RowsAtCutoff {
  std::int64_t going = 0;    // ending at or before the cutoff
  std::int64_t staying = 0;  // ending after it
};

// All rows are counted from the pages alone, without reading an entry, and the rows that stay by the end index
// from the cutoff on, which reads no entry before it: the rows that go are the difference.
Result<RowsAtCutoff> rows_at_cutoff(sqlite::Connection& connection, time::Timestamp cutoff) {
  auto stmt = connection.prepare(
      "SELECT (SELECT count(*) FROM screen_activities), (SELECT count(*) FROM screen_activities WHERE end_at > ?1)");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, cutoff);
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  const std::int64_t staying = stmt->column_int64(1);
  return RowsAtCutoff{stmt->column_int64(0) - staying, staying};
}

// The report days of the rows that end at or before the cutoff. Rows are stored cut at report-day boundaries,
// so the row ending first after an instant lies in the day of the second before its end, and no row of that
// day ends after the day's end: one probe of the end index per day found (and one more), where reading each
// purged row's day would visit every row.
Result<std::vector<std::chrono::sys_days>> days_ending_by(sqlite::Connection& connection, const time::ReportZone& zone,
                                                          time::Timestamp cutoff) {
  std::vector<std::chrono::sys_days> days;
  auto next_end = connection.prepare(
      "SELECT min(end_at) FROM screen_activities WHERE end_at > ?1 AND end_at <= ?2");
  if (!next_end) return std::unexpected(next_end.error());
  std::int64_t after = -1;  // no row ends at 0 or before: end_at > start_at >= 0
  while (true) {
    next_end->reset();
    next_end->bind(1, after).bind(2, cutoff);
    if (auto row = next_end->step_row(); !row) return std::unexpected(row.error());
    const std::optional<std::int64_t> end = next_end->column_optional_int64(0);
    if (!end) return days;
    auto last_second = time::Timestamp::create(*end - 1);
    if (!last_second) return std::unexpected(last_second.error());
    auto day = zone.day_at(*last_second);
    if (!day) return std::unexpected(day.error());
    auto bounds = zone.bounds(*day);
    if (!bounds) return std::unexpected(bounds.error());
    days.push_back(std::chrono::sys_days(*day));
    after = bounds->end().seconds();
  }
}

// The stored columns of screen_activities (the generated duration is left out), quoted, as the schema has them,
// so a copy of the rows keeps every column a later version adds.
Result<std::string> stored_columns(sqlite::Connection& connection) {
  auto stmt = connection.prepare_uncached("SELECT name, hidden FROM pragma_table_xinfo('screen_activities')");
  if (!stmt) return std::unexpected(stmt.error());
  std::string columns;
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    if (stmt->column_int64(1) != 0) continue;
    std::string quoted = "\"";
    for (char c : stmt->column_text(0)) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    columns += columns.empty() ? quoted : ", " + quoted;
  }
  if (columns.empty()) return std::unexpected(Error::invalid("screen activity columns"));
  return columns;
}

// Few rows stay: they are set aside, the table is emptied at once (every b-tree cleared page by page, no row
// visited) and they come back in their old rowid order with their ids, so the table and its indexes are written
// in order. Inserting them runs the table's insert checks again, which rows that were valid pass.
Result<void> keep_only_rows_after(sqlite::Connection& connection, RowCounts& counts, time::Timestamp cutoff) {
  auto columns = stored_columns(connection);
  if (!columns) return std::unexpected(columns.error());
  {
    auto stmt = connection.prepare_uncached(fmt::format(
        "CREATE TEMP TABLE tesmo_purge_kept AS SELECT rowid AS kept_rowid, {} FROM main.screen_activities "
        "WHERE end_at > ?1",
        *columns));
    if (!stmt) return std::unexpected(stmt.error());
    if (auto copied = stmt->bind(1, cutoff).run(); !copied) return copied;
  }
  // The screen rows are in no set of rows a kept read depends on: the table and its indexes are cleared whole.
  if (auto emptied = clear_uncounted_table(connection, counts, UncountedTable::ScreenActivities); !emptied) {
    return std::unexpected(emptied.error());
  }
  if (auto back = connection.exec(fmt::format("INSERT INTO main.screen_activities (rowid, {0}) SELECT kept_rowid, "
                                              "{0} FROM temp.tesmo_purge_kept ORDER BY kept_rowid",
                                              *columns));
      !back) {
    return back;
  }
  return connection.exec("DROP TABLE temp.tesmo_purge_kept");
}

}  // namespace

Result<std::uint64_t> Store::purge_screen_activities_before(time::Timestamp cutoff, time::Timestamp now,
                                                             const std::function<Result<void>()>& before_commit) {
  const sqlite::ScopedPageCache cache(connection());  // a year of rows leaves most pages of the table dirty
  return sqlite::write_transaction(connection(), [&]() -> Result<std::uint64_t> {
    // Every row lies inside its own day, so the days of the purged rows are all the days the purge touches.
    auto days = days_ending_by(connection(), zone(), cutoff);
    if (!days) return std::unexpected(days.error());
    auto rows = rows_at_cutoff(connection(), cutoff);
    if (!rows) return std::unexpected(rows.error());
    const auto [going, staying] = *rows;
    if (going == 0) return std::uint64_t{0};
    // Deleting a row costs a visit to each of the table's b-trees, and the random ids make the primary key's
    // visits random; when few rows stay, putting them back is far cheaper than deleting the rest. Either way
    // it runs inside this transaction: a failure rolls back the rows and the emptied table together.
    // (Dropping the secondary indexes for the delete and building them again was measured and is slower: their
    // deletes follow the rows' time order and cost little.)
    if (staying * 4 <= going) {
      if (auto kept = keep_only_rows_after(connection(), *row_counts_, cutoff); !kept) return std::unexpected(kept.error());
    } else {
      auto stmt = connection().prepare("DELETE FROM screen_activities WHERE end_at <= ?1");
      if (!stmt) return std::unexpected(stmt.error());
      if (auto removed = stmt->bind(1, cutoff).run(); !removed) return std::unexpected(removed.error());
    }
    for (std::chrono::sys_days day : *days) {
      if (auto refreshed = summary::refresh_day(connection(), zone(), time::LocalDate{day}, now); !refreshed) {
        return std::unexpected(refreshed.error());
      }
    }
    if (before_commit) {
      if (auto ready = before_commit(); !ready) return std::unexpected(ready.error());
    }
    return static_cast<std::uint64_t>(going);
  });
}

}  // namespace tesmo_core::store
