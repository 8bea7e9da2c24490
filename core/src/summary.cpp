// Daily summaries: the day computation, the refresh the writers call, the full rebuild and validation, and the
// read-outs behind the history views.

#include "tesmo_core/summary.hpp"

#include <algorithm>
#include <map>
#include <tuple>

#include "row_changes.hpp"
#include "sqlite.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::summary {

namespace {

// Focus sessions never overlap each other, and neither do screen activities. Sorted by start, their ends are
// therefore sorted too, and the only row that starts before a day and reaches into it is the latest one that
// starts before the day. So a day's rows are those starting inside it plus that one candidate: one index
// range and one index probe, whatever the size of the history after the day.
constexpr std::string_view kFocusSql =
    "SELECT coalesce(sum(min(end_at, ?2) - max(start_at, ?1)), 0) FROM ("
    " SELECT start_at, end_at FROM focus_sessions WHERE start_at >= ?1 AND start_at < ?2"
    " UNION ALL"
    " SELECT start_at, end_at FROM (SELECT start_at, end_at FROM focus_sessions WHERE start_at < ?1"
    "  ORDER BY start_at DESC LIMIT 1)"
    ") WHERE end_at > ?1";

constexpr std::string_view kCompletedSql =
    "SELECT count(*) FROM tasks WHERE status = 'completed' AND completed_at >= ?1 AND completed_at < ?2";

constexpr std::string_view kScreenSql =
    "SELECT coalesce(sum(min(end_at, ?2) - max(start_at, ?1)), 0),"
    " coalesce(sum(min(end_at, ?2) - max(start_at, ?1)) FILTER (WHERE category = 1), 0),"
    " coalesce(sum(min(end_at, ?2) - max(start_at, ?1)) FILTER (WHERE category = -1), 0) FROM ("
    " SELECT start_at, end_at, category, is_afk FROM screen_activities WHERE start_at >= ?1 AND start_at < ?2"
    " UNION ALL"
    " SELECT start_at, end_at, category, is_afk FROM (SELECT start_at, end_at, category, is_afk"
    "  FROM screen_activities WHERE start_at < ?1 ORDER BY start_at DESC LIMIT 1)"
    ") WHERE is_afk = 0 AND end_at > ?1";

constexpr std::string_view kUpdateSql =
    "UPDATE daily_summaries SET focus_sec = ?2, tasks_completed = ?3, screen_active_sec = ?4,"
    " screen_focus_sec = ?5, screen_distract_sec = ?6, heatmap_level = ?7, updated_at = ?8 WHERE date_str = ?1";

constexpr std::string_view kInsertSql =
    "INSERT INTO daily_summaries (date_str, focus_sec, tasks_completed, screen_active_sec, screen_focus_sec,"
    " screen_distract_sec, heatmap_level, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)";

constexpr std::string_view kDeleteSql = "DELETE FROM daily_summaries WHERE date_str = ?1";

constexpr std::string_view kStoredSql =
    "SELECT date_str, focus_sec, tasks_completed, screen_active_sec, screen_focus_sec, screen_distract_sec,"
    " heatmap_level FROM daily_summaries";

time::LocalDate add_days(time::LocalDate date, int days) {
  return time::LocalDate{std::chrono::sys_days(date) + std::chrono::days(days)};
}

Result<std::int64_t> single_count(sqlite::Connection& connection, std::string_view sql, time::Interval day) {
  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, day.start()).bind(2, day.end());
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  return stmt->column_int64(0);
}

using SummaryValues = std::tuple<std::string, std::int64_t, std::int64_t, std::int64_t, std::int64_t,
                                 std::int64_t, std::int64_t>;

SummaryValues values_of(const DailySummary& s) {
  return {time::format_date(s.date), s.focus_sec,           s.tasks_completed, s.screen_active_sec,
          s.screen_focus_sec,        s.screen_distract_sec, s.heatmap_level};
}

// Collects report days, remembering the last day's bounds so that the many facts of one day cost no zone
// lookups.
class DayCollector {
 public:
  explicit DayCollector(const time::ReportZone& zone) : zone_(zone) {}

  Result<void> add_span(std::int64_t start, std::int64_t end) {
    auto interval = time::Interval::create(start, end);
    if (!interval) return std::unexpected(interval.error());
    if (last_ && start >= last_->second.start().seconds() && end <= last_->second.end().seconds()) return {};
    auto pieces = zone_.slices(*interval);
    if (!pieces) return std::unexpected(pieces.error());
    for (const auto& piece : *pieces) days_.insert(piece.date);
    if (!pieces->empty()) return remember(pieces->back().date);
    return {};
  }

  Result<void> add_instant(std::int64_t seconds) {
    auto at = time::Timestamp::create(seconds);
    if (!at) return std::unexpected(at.error());
    if (last_ && seconds >= last_->second.start().seconds() && seconds < last_->second.end().seconds()) return {};
    auto day = zone_.day_at(*at);
    if (!day) return std::unexpected(day.error());
    days_.insert(*day);
    return remember(*day);
  }

  std::set<time::LocalDate> take() { return std::move(days_); }

 private:
  Result<void> remember(time::LocalDate date) {
    auto bounds = zone_.bounds(date);
    if (!bounds) return std::unexpected(bounds.error());
    last_.emplace(date, *bounds);
    return {};
  }

  const time::ReportZone& zone_;
  std::set<time::LocalDate> days_;
  std::optional<std::pair<time::LocalDate, time::Interval>> last_;
};

}  // namespace

std::int64_t heatmap_level_of(std::int64_t focus_sec) {
  return (focus_sec >= 1800 ? 1 : 0) + (focus_sec > 5399 ? 1 : 0) + (focus_sec > 10799 ? 1 : 0) +
         (focus_sec > 17999 ? 1 : 0);
}

Result<std::optional<DailySummary>> calculate_day(sqlite::Connection& connection, const time::ReportZone& zone,
                                                  time::LocalDate date) {
  auto day = zone.bounds(date);
  if (!day) return std::unexpected(day.error());

  auto focus = single_count(connection, kFocusSql, *day);
  if (!focus) return std::unexpected(focus.error());
  auto completed = single_count(connection, kCompletedSql, *day);
  if (!completed) return std::unexpected(completed.error());

  auto screen = connection.prepare(kScreenSql);
  if (!screen) return std::unexpected(screen.error());
  screen->bind(1, day->start()).bind(2, day->end());
  if (auto row = screen->step_row(); !row) return std::unexpected(row.error());
  DailySummary summary{date,
                       *focus,
                       *completed,
                       screen->column_int64(0),
                       screen->column_int64(1),
                       screen->column_int64(2),
                       heatmap_level_of(*focus)};
  if (summary.focus_sec == 0 && summary.tasks_completed == 0 && summary.screen_active_sec == 0) {
    return std::nullopt;
  }
  return summary;
}

Result<void> refresh_day(sqlite::Connection& connection, const time::ReportZone& zone, time::LocalDate date,
                         time::Timestamp updated_at) {
  auto summary = calculate_day(connection, zone, date);
  if (!summary) return std::unexpected(summary.error());
  const std::string date_text = time::format_date(date);

  if (!*summary) {
    auto remove = connection.prepare(kDeleteSql);
    if (!remove) return std::unexpected(remove.error());
    return remove->bind(1, date_text).run();
  }
  const DailySummary& s = **summary;
  auto write = [&](std::string_view sql) -> Result<std::int64_t> {
    auto stmt = connection.prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, date_text)
        .bind(2, s.focus_sec)
        .bind(3, s.tasks_completed)
        .bind(4, s.screen_active_sec)
        .bind(5, s.screen_focus_sec)
        .bind(6, s.screen_distract_sec)
        .bind(7, s.heatmap_level)
        .bind(8, updated_at);
    if (auto done = stmt->run(); !done) return std::unexpected(done.error());
    return stmt->changes();
  };
  auto updated = write(kUpdateSql);
  if (!updated) return std::unexpected(updated.error());
  if (*updated > 0) return {};
  auto inserted = write(kInsertSql);
  if (!inserted) return std::unexpected(inserted.error());
  return {};
}

Result<void> refresh_interval_days(sqlite::Connection& connection, const time::ReportZone& zone,
                                   time::Interval interval, time::Timestamp updated_at) {
  auto pieces = zone.slices(interval);
  if (!pieces) return std::unexpected(pieces.error());
  for (const auto& piece : *pieces) {
    if (auto done = refresh_day(connection, zone, piece.date, updated_at); !done) return done;
  }
  return {};
}

Result<std::set<time::LocalDate>> summary_days(sqlite::Connection& connection, const time::ReportZone& zone) {
  auto stmt = connection.prepare_uncached(
      "SELECT 0, start_at, end_at FROM focus_sessions"
      " UNION ALL SELECT 0, start_at, end_at FROM screen_activities WHERE is_afk = 0"
      " UNION ALL SELECT 1, completed_at, NULL FROM tasks WHERE status = 'completed' AND completed_at IS NOT NULL");
  if (!stmt) return std::unexpected(stmt.error());
  DayCollector days(zone);
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto added = stmt->column_int64(0) == 0 ? days.add_span(stmt->column_int64(1), stmt->column_int64(2))
                                            : days.add_instant(stmt->column_int64(1));
    if (!added) return std::unexpected(added.error());
  }
  return days.take();
}

Result<void> validate_cache(sqlite::Connection& connection, const time::ReportZone& zone) {
  auto days = summary_days(connection, zone);
  if (!days) return std::unexpected(days.error());
  std::vector<SummaryValues> expected;
  for (const auto& date : *days) {
    auto summary = calculate_day(connection, zone, date);
    if (!summary) return std::unexpected(summary.error());
    if (*summary) expected.push_back(values_of(**summary));
  }

  auto stmt = connection.prepare_uncached(std::string(kStoredSql) + " ORDER BY date_str");
  if (!stmt) return std::unexpected(stmt.error());
  std::vector<SummaryValues> stored;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    stored.emplace_back(stmt->column_text(0), stmt->column_int64(1), stmt->column_int64(2), stmt->column_int64(3),
                        stmt->column_int64(4), stmt->column_int64(5), stmt->column_int64(6));
  }
  if (stored != expected) return std::unexpected(Error::inconsistent_cache("daily summary"));
  return {};
}

}  // namespace tesmo_core::summary

namespace tesmo_core::store {

using summary::DailySummary;

Result<void> Store::rebuild_summaries(time::Timestamp updated_at) {
  return sqlite::write_transaction(*connection_, [&]() -> Result<void> {
    auto days = summary::summary_days(*connection_, zone_);
    if (!days) return std::unexpected(days.error());
    // The summaries are in no set of rows a kept read depends on: the table is emptied in one step.
    auto cleared = clear_uncounted_table(*connection_, *row_counts_, UncountedTable::DailySummaries);
    if (!cleared) return std::unexpected(cleared.error());
    for (const auto& date : *days) {
      if (auto done = summary::refresh_day(*connection_, zone_, date, updated_at); !done) return done;
    }
    return {};
  });
}

Result<std::vector<DailySummary>> Store::summaries(time::LocalDate from, time::LocalDate to) {
  if (to < from) return std::unexpected(Error::invalid("summary date range"));
  auto stmt = connection_->prepare(std::string(summary::kStoredSql) +
                                   " WHERE date_str BETWEEN ?1 AND ?2 ORDER BY date_str");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, time::format_date(from)).bind(2, time::format_date(to));
  std::vector<DailySummary> out;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto date = time::parse_date(stmt->column_text(0));
    if (!date) return std::unexpected(Error::invalid("stored summary date"));
    out.push_back(DailySummary{*date, stmt->column_int64(1), stmt->column_int64(2), stmt->column_int64(3),
                               stmt->column_int64(4), stmt->column_int64(5), stmt->column_int64(6)});
  }
  return out;
}

Result<summary::SummaryWindow> Store::summaries_window(time::Timestamp now, std::uint32_t days) {
  auto today = zone_.day_at(now);
  if (!today) return std::unexpected(today.error());
  const int back = days == 0 ? 0 : static_cast<int>(std::min<std::uint32_t>(days, 366)) - 1;
  const time::LocalDate from = summary::add_days(*today, -back);
  if (!from.ok()) return std::unexpected(Error::invalid("report date range"));
  auto rows = summaries(from, *today);
  if (!rows) return std::unexpected(rows.error());
  return summary::SummaryWindow{time::format_date(from), time::format_date(*today), std::move(*rows)};
}

Result<std::vector<summary::HeatmapCell>> Store::heatmap_84_days(time::Timestamp now) {
  auto today = zone_.day_at(now);
  if (!today) return std::unexpected(today.error());
  const unsigned from_monday = std::chrono::weekday(std::chrono::sys_days(*today)).iso_encoding() - 1;
  const time::LocalDate end = summary::add_days(*today, static_cast<int>(6 - from_monday));
  const time::LocalDate start = summary::add_days(end, -83);
  if (!end.ok() || !start.ok()) return std::unexpected(Error::invalid("heatmap range"));

  auto rows = summaries(start, std::min(end, *today));
  if (!rows) return std::unexpected(rows.error());
  std::map<time::LocalDate, const DailySummary*> by_date;
  for (const auto& row : *rows) by_date.emplace(row.date, &row);

  std::vector<summary::HeatmapCell> cells;
  cells.reserve(84);
  for (int i = 0; i < 84; ++i) {
    const time::LocalDate date = summary::add_days(start, i);
    if (!date.ok()) return std::unexpected(Error::invalid("heatmap range"));
    summary::HeatmapCell cell{time::format_date(date), 0, 0, -2};
    if (date > *today) {
      cell.level = -1;
    } else if (auto found = by_date.find(date); found != by_date.end()) {
      cell.tasks_completed = found->second->tasks_completed;
      cell.focus_sec = found->second->focus_sec;
      cell.level = std::min<std::int64_t>(found->second->tasks_completed, 3);
    }
    cells.push_back(std::move(cell));
  }
  return cells;
}

Result<std::string> Store::today_date_string(time::Timestamp now) {
  auto today = zone_.day_at(now);
  if (!today) return std::unexpected(today.error());
  return time::format_date(*today);
}

}  // namespace tesmo_core::store
