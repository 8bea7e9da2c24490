// The persistent side of the one focus in progress: the singleton `active_focus` row and its closed segments.
// Every write is one immediate transaction that ends by reading the record back, so callers only ever see what
// was committed.

#include <algorithm>

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo_core::timer {
namespace {

Result<std::optional<time::Timestamp>> optional_timestamp(const std::optional<std::int64_t>& seconds) {
  if (!seconds) return std::optional<time::Timestamp>{};
  auto at = time::Timestamp::create(*seconds);
  if (!at) return std::unexpected(at.error());
  return std::optional<time::Timestamp>{*at};
}

Result<std::optional<Uuid>> optional_uuid(const std::optional<std::string>& text, std::string_view noun) {
  if (!text) return std::optional<Uuid>{};
  auto id = Uuid::parse(*text, noun);
  if (!id) return std::unexpected(id.error());
  return std::optional<Uuid>{*id};
}

}  // namespace

Result<std::optional<records::ActiveFocus>> load_active_focus(sqlite::Connection& db) {
  // The row (with its target, which a later schema version added) and then its segments.
  auto row = db.prepare(
      "SELECT logical_session_id, task_id, project_id, status, started_at, segment_start_at, checkpoint_end_at, "
      "updated_at, pause_reason, needs_recovery_ack, target_sec FROM active_focus WHERE singleton = 1");
  if (!row) return std::unexpected(row.error());
  auto has_row = row->step();
  if (!has_row) return std::unexpected(has_row.error());
  if (!*has_row) return std::optional<records::ActiveFocus>{};

  const std::string logical_text = row->column_text(0);
  const std::optional<std::string> task_text = row->column_optional_text(1);
  const std::optional<std::string> project_text = row->column_optional_text(2);
  const std::string status_text = row->column_text(3);
  const std::int64_t started = row->column_int64(4);
  const std::optional<std::int64_t> segment_start = row->column_optional_int64(5);
  const std::optional<std::int64_t> checkpoint_end = row->column_optional_int64(6);
  const std::int64_t updated = row->column_int64(7);
  const std::optional<std::string> reason_text = row->column_optional_text(8);
  const std::int64_t ack = row->column_int64(9);
  const std::optional<std::int64_t> target = row->column_optional_int64(10);
  row->reset();

  struct RawSegment {
    std::int64_t seq, start, end;
  };
  std::vector<RawSegment> raw_segments;
  {
    auto segments = db.prepare(
        "SELECT seq, start_at, end_at FROM active_focus_segments WHERE logical_session_id = ?1 ORDER BY seq");
    if (!segments) return std::unexpected(segments.error());
    segments->bind(1, logical_text);
    for (;;) {
      auto next = segments->step();
      if (!next) return std::unexpected(next.error());
      if (!*next) break;
      raw_segments.push_back({segments->column_int64(0), segments->column_int64(1), segments->column_int64(2)});
    }
  }

  records::ActiveFocus focus;
  auto logical = Uuid::parse(logical_text, "logical session id");
  if (!logical) return std::unexpected(logical.error());
  focus.logical_session_id = *logical;
  auto task = optional_uuid(task_text, "task id");
  if (!task) return std::unexpected(task.error());
  focus.task_id = *task;
  auto project = optional_uuid(project_text, "project id");
  if (!project) return std::unexpected(project.error());
  focus.project_id = *project;
  auto status = ActiveFocusStatus::parse(status_text);
  if (!status) return std::unexpected(status.error());
  focus.status = *status;
  if (reason_text) {
    auto reason = PauseReason::parse(*reason_text);
    if (!reason) return std::unexpected(reason.error());
    focus.pause_reason = *reason;
  }
  focus.needs_recovery_ack = ack != 0;
  focus.target_sec = target;

  auto started_at = time::Timestamp::create(started);
  if (!started_at) return std::unexpected(started_at.error());
  focus.started_at = *started_at;
  auto segment_start_at = optional_timestamp(segment_start);
  if (!segment_start_at) return std::unexpected(segment_start_at.error());
  focus.segment_start_at = *segment_start_at;
  auto checkpoint_end_at = optional_timestamp(checkpoint_end);
  if (!checkpoint_end_at) return std::unexpected(checkpoint_end_at.error());
  focus.checkpoint_end_at = *checkpoint_end_at;
  auto updated_at = time::Timestamp::create(updated);
  if (!updated_at) return std::unexpected(updated_at.error());
  focus.updated_at = *updated_at;
  for (const RawSegment& raw : raw_segments) {
    auto start = time::Timestamp::create(raw.start);
    if (!start) return std::unexpected(start.error());
    auto end = time::Timestamp::create(raw.end);
    if (!end) return std::unexpected(end.error());
    focus.segments.push_back({raw.seq, *start, *end});
  }
  return std::optional<records::ActiveFocus>{std::move(focus)};
}

Result<time::Timestamp> resolve_non_overlapping_start(sqlite::Connection& db, time::Timestamp start) {
  time::Timestamp resolved = start;
  {
    auto previous =
        db.prepare("SELECT end_at FROM focus_sessions WHERE start_at <= ?1 ORDER BY start_at DESC LIMIT 1");
    if (!previous) return std::unexpected(previous.error());
    previous->bind(1, start);
    auto found = previous->step();
    if (!found) return std::unexpected(found.error());
    if (*found) {
      const std::int64_t end = previous->column_int64(0);
      const std::int64_t ahead = end - start.seconds();
      if (ahead >= 3) return std::unexpected(Error::overlap("focus session"));
      if (ahead > 0) {
        auto moved = time::Timestamp::create(end);
        if (!moved) return std::unexpected(moved.error());
        resolved = *moved;
      }
    }
  }
  // After the wall clock was set back, "now" can lie before sessions that were already recorded. A focus begun
  // there would run into them and could never be settled, so it is refused here rather than at settlement.
  auto next = db.prepare("SELECT 1 FROM focus_sessions WHERE start_at > ?1 ORDER BY start_at LIMIT 1");
  if (!next) return std::unexpected(next.error());
  next->bind(1, start);
  auto later = next->step();
  if (!later) return std::unexpected(later.error());
  if (*later) return std::unexpected(Error::overlap("focus session"));
  return resolved;
}

Result<TaskBinding> resolve_task_binding(sqlite::Connection& db, const std::optional<Uuid>& task_id) {
  if (!task_id) return TaskBinding{};
  TaskBinding binding;
  binding.task_id = task_id->text();
  auto lookup = db.prepare("SELECT project_id FROM tasks WHERE id = ?1");
  if (!lookup) return std::unexpected(lookup.error());
  lookup->bind(1, *binding.task_id);
  auto found = lookup->step();
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(Error::not_found("task"));
  binding.project_id = lookup->column_text(0);
  return binding;
}

}  // namespace tesmo_core::timer

namespace tesmo_core::store {
namespace {

using records::ActiveFocus;

Error no_active_focus() { return Error::not_found("active focus"); }

// Loads the record and requires it to carry the given logical id.
Result<ActiveFocus> load_matching(sqlite::Connection& db, const Uuid& logical_id) {
  auto loaded = timer::load_active_focus(db);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded || (*loaded)->logical_session_id != logical_id) return std::unexpected(no_active_focus());
  return std::move(**loaded);
}

// Reads the record back after a change inside the same transaction.
Result<ActiveFocus> reload(sqlite::Connection& db) {
  auto loaded = timer::load_active_focus(db);
  if (!loaded) return std::unexpected(loaded.error());
  if (!*loaded) return std::unexpected(no_active_focus());
  return std::move(**loaded);
}

Result<std::int64_t> checked_sum(std::int64_t a, std::int64_t b, std::string_view noun) {
  std::int64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum)) return std::unexpected(Error::invalid(noun));
  return sum;
}

// The running count limited to what is left of a countdown's target.
std::int64_t target_limit(const ActiveFocus& focus, std::int64_t running) {
  if (!focus.target_sec) return running;
  return std::min(running, std::max<std::int64_t>(0, *focus.target_sec - focus.confirmed_segments_sec()));
}

std::int64_t next_seq(const ActiveFocus& focus) { return focus.segments.empty() ? 1 : focus.segments.back().seq + 1; }

Result<void> insert_segment(sqlite::Connection& db, const std::string& logical_text, std::int64_t seq,
                            time::Timestamp start, time::Timestamp end) {
  auto insert = db.prepare(
      "INSERT INTO active_focus_segments (logical_session_id, seq, start_at, end_at) VALUES (?1, ?2, ?3, ?4)");
  if (!insert) return std::unexpected(insert.error());
  insert->bind(1, logical_text).bind(2, seq).bind(3, start).bind(4, end);
  return insert->run();
}

}  // namespace

Result<std::optional<records::ActiveFocus>> Store::get_active_focus() { return timer::load_active_focus(connection()); }

Result<records::ActiveFocus> Store::start_active_focus_with_target(const std::optional<Uuid>& task_id,
                                                                   time::Timestamp now,
                                                                   std::optional<std::int64_t> target_sec) {
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<ActiveFocus> {
    auto existing = timer::load_active_focus(db);
    if (!existing) return std::unexpected(existing.error());
    if (*existing) return std::unexpected(Error::active_focus_exists());
    auto start = timer::resolve_non_overlapping_start(db, now);
    if (!start) return std::unexpected(start.error());
    auto binding = timer::resolve_task_binding(db, task_id);
    if (!binding) return std::unexpected(binding.error());
    const std::string logical_text = Uuid::generate_v4().text();
    auto insert = db.prepare(
        "INSERT INTO active_focus (singleton, logical_session_id, task_id, project_id, status, started_at, "
        "segment_start_at, checkpoint_end_at, updated_at, pause_reason, needs_recovery_ack, target_sec) "
        "VALUES (1, ?1, ?2, ?3, 'running', ?4, ?4, ?4, ?4, NULL, 0, ?5)");
    if (!insert) return std::unexpected(insert.error());
    insert->bind(1, logical_text).bind(2, binding->task_id).bind(3, binding->project_id).bind(4, *start);
    insert->bind(5, target_sec);
    if (auto ran = insert->run(); !ran) return std::unexpected(ran.error());
    return reload(db);
  });
}

Result<records::ActiveFocus> Store::pause_active_focus(const Uuid& logical_id, std::int64_t running_sec,
                                                       PauseReason reason, bool needs_recovery_ack,
                                                       time::Timestamp at) {
  if (running_sec < 0) return std::unexpected(Error::invalid("focus segment duration"));
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<ActiveFocus> {
    auto focus = load_matching(db, logical_id);
    if (!focus) return std::unexpected(focus.error());
    if (focus->status == ActiveFocusStatus::Paused) return std::move(*focus);
    if (!focus->segment_start_at) return std::unexpected(Error::invalid("missing segment start"));
    const time::Timestamp segment_start = *focus->segment_start_at;

    const std::int64_t running = target_limit(*focus, running_sec);
    auto end_seconds = checked_sum(segment_start.seconds(), running, "focus segment end");
    if (!end_seconds) return std::unexpected(end_seconds.error());
    // The closed segment never ends before the last checkpoint: that time was already promised on disk.
    std::int64_t end_value = *end_seconds;
    if (focus->checkpoint_end_at) end_value = std::max(end_value, focus->checkpoint_end_at->seconds());
    auto end = time::Timestamp::create(end_value);
    if (!end) return std::unexpected(end.error());

    const std::string logical_text = logical_id.text();
    if (*end > segment_start) {
      if (!focus->segments.empty() && segment_start < focus->segments.back().end_at) {
        return std::unexpected(Error::overlap("active focus segment"));
      }
      if (auto inserted = insert_segment(db, logical_text, next_seq(*focus), segment_start, *end); !inserted) {
        return std::unexpected(inserted.error());
      }
    }
    const time::Timestamp updated = std::max({*end, focus->updated_at, at});

    auto update = db.prepare(
        "UPDATE active_focus SET status = 'paused', segment_start_at = NULL, checkpoint_end_at = NULL, "
        "updated_at = ?1, pause_reason = ?2, needs_recovery_ack = ?3 "
        "WHERE singleton = 1 AND logical_session_id = ?4");
    if (!update) return std::unexpected(update.error());
    update->bind(1, updated).bind(2, reason.text()).bind(3, needs_recovery_ack).bind(4, logical_text);
    if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
    return reload(db);
  });
}

Result<records::ActiveFocus> Store::resume_active_focus(const Uuid& logical_id, time::Timestamp at) {
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<ActiveFocus> {
    auto focus = load_matching(db, logical_id);
    if (!focus) return std::unexpected(focus.error());
    if (focus->status != ActiveFocusStatus::Paused) return std::unexpected(Error::invalid("active focus not paused"));
    time::Timestamp resume_at = at;
    if (!focus->segments.empty()) {
      const time::Timestamp last_end = focus->segments.back().end_at;
      if (resume_at < last_end) {
        // A small step back of the wall clock is absorbed; a larger one would make the segments overlap.
        if (last_end.seconds() - resume_at.seconds() > 2) {
          return std::unexpected(Error::invalid("clock rollback before prior segment"));
        }
        resume_at = last_end;
      }
    }
    auto start = timer::resolve_non_overlapping_start(db, resume_at);
    if (!start) return std::unexpected(start.error());
    const time::Timestamp updated = std::max(focus->updated_at, *start);
    auto update = db.prepare(
        "UPDATE active_focus SET status = 'running', segment_start_at = ?1, checkpoint_end_at = ?1, "
        "updated_at = ?2, pause_reason = NULL, needs_recovery_ack = 0 "
        "WHERE singleton = 1 AND logical_session_id = ?3");
    if (!update) return std::unexpected(update.error());
    update->bind(1, *start).bind(2, updated).bind(3, logical_id.text());
    if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
    return reload(db);
  });
}

Result<records::ActiveFocus> Store::checkpoint_active_focus(const Uuid& logical_id, std::int64_t running_sec,
                                                            time::Timestamp at) {
  if (running_sec < 0) return std::unexpected(Error::invalid("focus segment duration"));
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<ActiveFocus> {
    auto focus = load_matching(db, logical_id);
    if (!focus) return std::unexpected(focus.error());
    if (focus->status == ActiveFocusStatus::Paused) {
      return std::unexpected(Error::invalid("active focus not running"));
    }
    if (!focus->segment_start_at) return std::unexpected(Error::invalid("missing segment start"));
    const std::int64_t running = target_limit(*focus, running_sec);
    auto end = checked_sum(focus->segment_start_at->seconds(), running, "focus segment end");
    if (!end) return std::unexpected(end.error());
    std::int64_t checkpoint_value = *end;
    if (focus->checkpoint_end_at) checkpoint_value = std::max(checkpoint_value, focus->checkpoint_end_at->seconds());
    auto checkpoint = time::Timestamp::create(checkpoint_value);
    if (!checkpoint) return std::unexpected(checkpoint.error());
    const time::Timestamp updated = std::max({*checkpoint, at, focus->updated_at});
    auto update = db.prepare(
        "UPDATE active_focus SET checkpoint_end_at = ?1, updated_at = ?2 "
        "WHERE singleton = 1 AND logical_session_id = ?3");
    if (!update) return std::unexpected(update.error());
    update->bind(1, *checkpoint).bind(2, updated).bind(3, logical_id.text());
    if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
    return reload(db);
  });
}

Result<void> Store::discard_active_focus(const Uuid& logical_id) {
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<void> {
    auto remove = db.prepare("DELETE FROM active_focus WHERE singleton = 1 AND logical_session_id = ?1");
    if (!remove) return std::unexpected(remove.error());
    remove->bind(1, logical_id.text());
    if (auto ran = remove->run(); !ran) return std::unexpected(ran.error());
    if (remove->changes() == 0) return std::unexpected(no_active_focus());
    return {};
  });
}

Result<std::optional<records::ActiveFocus>> Store::recover_active_focus_on_startup(time::Timestamp now) {
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<std::optional<ActiveFocus>> {
    auto loaded = timer::load_active_focus(db);
    if (!loaded) return std::unexpected(loaded.error());
    if (!*loaded) return std::optional<ActiveFocus>{};
    ActiveFocus& focus = **loaded;
    const std::string logical_text = focus.logical_session_id.text();

    if (focus.status == ActiveFocusStatus::Running) {
      // The program ended while the focus ran: what the last checkpoint vouches for is kept, the rest is lost.
      if (!focus.segment_start_at) return std::unexpected(Error::invalid("missing segment start"));
      const time::Timestamp end = focus.checkpoint_end_at.value_or(*focus.segment_start_at);
      if (end > *focus.segment_start_at) {
        if (auto inserted = insert_segment(db, logical_text, next_seq(focus), *focus.segment_start_at, end);
            !inserted) {
          return std::unexpected(inserted.error());
        }
      }
      const time::Timestamp updated = std::max({end, focus.updated_at, now});
      auto update = db.prepare(
          "UPDATE active_focus SET status = 'paused', segment_start_at = NULL, checkpoint_end_at = NULL, "
          "updated_at = ?1, pause_reason = 'crash_recovery', needs_recovery_ack = 1 "
          "WHERE singleton = 1 AND logical_session_id = ?2");
      if (!update) return std::unexpected(update.error());
      update->bind(1, updated).bind(2, logical_text);
      if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
    } else if (!focus.needs_recovery_ack &&
               (!focus.pause_reason || *focus.pause_reason != PauseReason::User)) {
      // Paused without the person's action (sleep, quit, a clock fault): they should confirm it on return.
      const time::Timestamp updated = std::max(focus.updated_at, now);
      auto update = db.prepare(
          "UPDATE active_focus SET needs_recovery_ack = 1, updated_at = ?1 "
          "WHERE singleton = 1 AND logical_session_id = ?2");
      if (!update) return std::unexpected(update.error());
      update->bind(1, updated).bind(2, logical_text);
      if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
    }
    auto record = reload(db);
    if (!record) return std::unexpected(record.error());
    return std::optional<ActiveFocus>{std::move(*record)};
  });
}

Result<records::ActiveFocus> Store::acknowledge_active_focus_recovery(const Uuid& logical_id) {
  sqlite::Connection& db = this->connection();
  return sqlite::write_transaction(db, [&]() -> Result<ActiveFocus> {
    auto focus = load_matching(db, logical_id);
    if (!focus) return std::unexpected(focus.error());
    auto update = db.prepare(
        "UPDATE active_focus SET needs_recovery_ack = 0 WHERE singleton = 1 AND logical_session_id = ?1");
    if (!update) return std::unexpected(update.error());
    update->bind(1, logical_id.text());
    if (auto ran = update->run(); !ran) return std::unexpected(ran.error());
    return reload(db);
  });
}

}  // namespace tesmo_core::store
