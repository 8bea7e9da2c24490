// Settlement turns the active focus into focus history in one transaction: a session per closed segment and one
// for the running part, a receipt, the refreshed days, optionally a pending completion notice, and the removal
// of the active focus. A receipt makes it idempotent: settling the same logical id again returns the receipt.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "focus_history.hpp"
#include "sqlite.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/summary.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo_core::timer {
namespace {

Result<std::optional<Uuid>> optional_uuid(const std::optional<std::string>& text, std::string_view noun) {
  if (!text) return std::optional<Uuid>{};
  auto id = Uuid::parse(*text, noun);
  if (!id) return std::unexpected(id.error());
  return std::optional<Uuid>{*id};
}

Result<std::vector<Uuid>> parse_session_ids(std::string_view text) {
  std::vector<Uuid> ids;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    auto id = Uuid::parse(item, "settlement session ids");
    if (!id) return std::unexpected(Error::invalid("settlement session ids"));
    ids.push_back(*id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return ids;
}

}  // namespace

Result<std::optional<FocusSettlement>> load_settlement(sqlite::Connection& db, const Uuid& logical_id) {
  auto select = db.prepare(
      "SELECT task_id, project_id, settled_at, segment_count, total_duration_sec, session_ids "
      "FROM focus_settlements WHERE logical_session_id = ?1");
  if (!select) return std::unexpected(select.error());
  select->bind(1, logical_id.text());
  auto found = select->step();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<FocusSettlement>{};

  FocusSettlement receipt;
  receipt.logical_session_id = logical_id;
  auto ids = parse_session_ids(select->column_text(5));
  if (!ids) return std::unexpected(ids.error());
  receipt.session_ids = std::move(*ids);
  auto task = optional_uuid(select->column_optional_text(0), "task id");
  if (!task) return std::unexpected(task.error());
  receipt.task_id = *task;
  auto project = optional_uuid(select->column_optional_text(1), "project id");
  if (!project) return std::unexpected(project.error());
  receipt.project_id = *project;
  auto settled_at = time::Timestamp::create(select->column_int64(2));
  if (!settled_at) return std::unexpected(settled_at.error());
  receipt.settled_at = *settled_at;
  receipt.segment_count = select->column_int64(3);
  receipt.total_duration_sec = select->column_int64(4);
  return std::optional<FocusSettlement>{std::move(receipt)};
}

}  // namespace tesmo_core::timer

namespace tesmo_core::store {
namespace {

using records::ActiveFocus;
using timer::FocusSettlement;

// Appends [start, end) after checking its range and that it does not begin before the previous interval ends.
Result<void> append_interval(std::vector<time::Interval>& intervals, std::int64_t start, std::int64_t end) {
  auto interval = time::Interval::create(start, end);
  if (!interval) return std::unexpected(interval.error());
  if (!intervals.empty() && interval->start() < intervals.back().end()) {
    return std::unexpected(Error::overlap("active focus segment"));
  }
  intervals.push_back(*interval);
  return {};
}

// The intervals the focus has to its name, in time order: its closed segments and the running part.
Result<std::vector<time::Interval>> settlement_intervals(const ActiveFocus& focus, std::int64_t running_sec) {
  std::vector<time::Interval> intervals;
  for (const records::ActiveFocusSegment& segment : focus.segments) {
    if (auto added = append_interval(intervals, segment.start_at.seconds(), segment.end_at.seconds()); !added) {
      return std::unexpected(added.error());
    }
  }
  if (focus.status == ActiveFocusStatus::Running) {
    if (!focus.segment_start_at) return std::unexpected(Error::invalid("missing segment start"));
    std::int64_t running = running_sec;
    if (focus.target_sec) {
      running = std::min(running, std::max<std::int64_t>(0, *focus.target_sec - focus.confirmed_segments_sec()));
    }
    const std::int64_t start = focus.segment_start_at->seconds();
    std::int64_t end = 0;
    if (__builtin_add_overflow(start, running, &end)) return std::unexpected(Error::invalid("focus segment end"));
    if (focus.checkpoint_end_at) end = std::max(end, focus.checkpoint_end_at->seconds());
    if (end > start) {
      if (auto added = append_interval(intervals, start, end); !added) return std::unexpected(added.error());
    }
  }
  return intervals;
}

std::string join_ids(const std::vector<Uuid>& ids) {
  std::string joined;
  for (const Uuid& id : ids) {
    if (!joined.empty()) joined += ',';
    joined += id.text();
  }
  return joined;
}

}  // namespace

Result<FocusSettlement> Store::settle_focus(const Uuid& logical_id, std::int64_t running_sec, time::Timestamp now,
                                            bool with_notice) {
  if (running_sec < 0) return std::unexpected(Error::invalid("focus segment duration"));
  sqlite::Connection& db = this->connection();
  const time::ReportZone& zone = this->zone();
  return sqlite::write_transaction(db, [&]() -> Result<FocusSettlement> {
    auto existing = timer::load_settlement(db, logical_id);
    if (!existing) return std::unexpected(existing.error());
    if (*existing) return std::move(**existing);

    auto loaded = timer::load_active_focus(db);
    if (!loaded) return std::unexpected(loaded.error());
    if (!*loaded || (*loaded)->logical_session_id != logical_id) {
      return std::unexpected(Error::not_found("active focus"));
    }
    const ActiveFocus& focus = **loaded;

    auto intervals = settlement_intervals(focus, running_sec);
    if (!intervals) return std::unexpected(intervals.error());
    if (intervals->empty()) return std::unexpected(Error::invalid("focus duration under 1 second"));
    const time::Timestamp settled_at = std::max(intervals->back().end(), now);

    const std::optional<std::string> task_text =
        focus.task_id ? std::optional<std::string>(focus.task_id->text()) : std::nullopt;
    const std::optional<std::string> project_text =
        focus.project_id ? std::optional<std::string>(focus.project_id->text()) : std::nullopt;
    const std::string logical_text = logical_id.text();
    // A countdown's sessions carry its logical id, so the rounds of a pomodoro can be told apart in history.
    const std::optional<std::string> note =
        focus.target_sec ? std::optional<std::string>("pomodoro:" + logical_text) : std::nullopt;

    FocusSettlement receipt;
    receipt.logical_session_id = logical_id;
    receipt.task_id = focus.task_id;
    receipt.project_id = focus.project_id;
    receipt.settled_at = settled_at;
    std::set<time::LocalDate> days;
    for (const time::Interval& interval : *intervals) {
      auto overlapping = focus::overlaps_focus(db, interval.start(), interval.end());
      if (!overlapping) return std::unexpected(overlapping.error());
      if (*overlapping) return std::unexpected(Error::overlap("focus session"));
      focus::SessionRow row{task_text, project_text, interval, "timer", note, settled_at};
      auto session_id = focus::insert_session(db, zone, row);
      if (!session_id) return std::unexpected(session_id.error());
      auto slices = zone.slices(interval);
      if (!slices) return std::unexpected(slices.error());
      for (const time::DaySlice& slice : *slices) days.insert(slice.date);
      receipt.total_duration_sec += interval.duration_sec();
      receipt.session_ids.push_back(*session_id);
    }
    receipt.segment_count = static_cast<std::int64_t>(receipt.session_ids.size());

    for (const time::LocalDate& day : days) {
      if (auto refreshed = summary::refresh_day(db, zone, day, settled_at); !refreshed) {
        return std::unexpected(refreshed.error());
      }
    }

    auto insert = db.prepare(
        "INSERT INTO focus_settlements (logical_session_id, task_id, project_id, settled_at, segment_count, "
        "total_duration_sec, session_ids, target_sec) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    if (!insert) return std::unexpected(insert.error());
    insert->bind(1, logical_text).bind(2, task_text).bind(3, project_text).bind(4, settled_at);
    insert->bind(5, receipt.segment_count).bind(6, receipt.total_duration_sec).bind(7, join_ids(receipt.session_ids));
    insert->bind(8, focus.target_sec);
    if (auto ran = insert->run(); !ran) return std::unexpected(ran.error());

    if (with_notice && focus.target_sec) {
      auto notice = db.prepare("INSERT INTO tesmo_metadata (key, value) VALUES (?1, 'pending')");
      if (!notice) return std::unexpected(Error::completion_notice_write(notice.error().database()));
      notice->bind(1, std::string(timer::kCompletionNoticePrefix) + logical_text);
      if (auto ran = notice->run(); !ran) return std::unexpected(Error::completion_notice_write(ran.error().database()));
    }

    auto remove = db.prepare("DELETE FROM active_focus WHERE singleton = 1 AND logical_session_id = ?1");
    if (!remove) return std::unexpected(remove.error());
    remove->bind(1, logical_text);
    if (auto ran = remove->run(); !ran) return std::unexpected(ran.error());
    return receipt;
  });
}

Result<std::uint32_t> Store::completed_countdowns_today(time::Timestamp now) {
  const time::ReportZone& zone = this->zone();
  auto day = zone.day_at(now);
  if (!day) return std::unexpected(day.error());
  auto bounds = zone.bounds(*day);
  if (!bounds) return std::unexpected(bounds.error());
  // A countdown counts while the sessions its receipt lists still exist and still add up to its target.
  auto count = connection().prepare(
      "SELECT COUNT(*) FROM focus_settlements AS receipt "
      "WHERE receipt.target_sec IS NOT NULL AND receipt.total_duration_sec = receipt.target_sec "
      "AND receipt.settled_at >= ?1 AND receipt.settled_at < ?2 "
      "AND (SELECT COALESCE(SUM(session.duration_sec), 0) "
      "     FROM json_each('[\"' || replace(receipt.session_ids, ',', '\",\"') || '\"]') AS listed "
      "     JOIN focus_sessions AS session ON session.id = listed.value) = receipt.target_sec");
  if (!count) return std::unexpected(count.error());
  count->bind(1, bounds->start()).bind(2, bounds->end());
  if (auto row = count->step_row(); !row) return std::unexpected(row.error());
  return static_cast<std::uint32_t>(count->column_int64(0));
}

Result<std::optional<Uuid>> Store::pending_completion_notice() {
  // Nearly every notice has been presented, so walking the notices along the key index would look up the
  // value of each one in the table; one plain pass over the table reads each value where it lies, and min()
  // picks the same key the index order would give first.
  auto select = connection().prepare(
      "SELECT min(key) FROM tesmo_metadata NOT INDEXED WHERE value = 'pending' AND key GLOB 'completion_notice:*'");
  if (!select) return std::unexpected(select.error());
  if (auto found = select->step_row(); !found) return std::unexpected(found.error());
  if (select->is_null(0)) return std::optional<Uuid>{};
  const std::string key = select->column_text(0);
  auto id = Uuid::parse(std::string_view(key).substr(timer::kCompletionNoticePrefix.size()), "completion notice ID");
  if (!id) return std::unexpected(id.error());
  return std::optional<Uuid>{*id};
}

Result<bool> Store::acknowledge_completion_notice(const Uuid& logical_id) {
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<bool> {
    auto update = db.prepare("UPDATE tesmo_metadata SET value = 'presented' WHERE key = ?1 AND value = 'pending'");
    if (!update) return std::unexpected(update.error());
    update->bind(1, std::string(timer::kCompletionNoticePrefix) + logical_id.text());
    if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
    return update->changes() == 1;
  });
}

}  // namespace tesmo_core::store
