// Corrections of the finished focus history: deleting one session, and recording one after the fact over time
// that screen activity shows was worked. The store keeps summaries and the tasks' actual seconds in step inside
// the same write.
#include "json/uuid_text.hpp"
#include "focus/focus_commands.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "json/text.hpp"

namespace tesmo {
namespace {

using tesmo_core::time::Interval;
using tesmo_core::time::Timestamp;

CommandResult delete_focus_session(CommandContext& ctx) {
  auto id_text = ctx.args.required_string("id");
  if (!id_text) return std::unexpected(id_text.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  auto id = parse_uuid(*id_text, "focus_session_id");
  if (!id) return std::unexpected(id.error());
  if (auto deleted = opened->store.delete_focus_session(*id, opened->now); !deleted) {
    return std::unexpected(map_core_err(deleted.error()));
  }
  // Emitted under the lock: nothing in the emitters waits for it.
  notify_windows(ctx.platform.events);
  opened->core.unlock();
  return nullptr;
}

// The interval of a backfill as the store's own constructor checks it: order first, then the range.
std::expected<Interval, std::string> backfill_interval(std::int64_t start_at, std::int64_t end_at) {
  if (start_at >= end_at) return std::unexpected(map_core_err(tesmo_core::Error::invalid("interval")));
  auto start = Timestamp::create(start_at);
  if (!start) return std::unexpected(map_core_err(start.error()));
  auto end = Timestamp::create(end_at);
  if (!end) return std::unexpected(map_core_err(end.error()));
  auto interval = Interval::create(*start, *end);
  if (!interval) return std::unexpected(map_core_err(interval.error()));
  return *interval;
}

CommandResult backfill_screen_segment(CommandContext& ctx) {
  auto start_at = ctx.args.required_i64("startAt");
  if (!start_at) return std::unexpected(start_at.error());
  auto end_at = ctx.args.required_i64("endAt");
  if (!end_at) return std::unexpected(end_at.error());
  auto task_text = ctx.args.optional_string("taskId");
  if (!task_text) return std::unexpected(task_text.error());

  std::optional<Interval> interval;
  std::optional<tesmo_core::Uuid> task;
  auto opened = open_core_at_now(ctx, [&]() -> std::expected<void, std::string> {
    auto checked = backfill_interval(*start_at, *end_at);
    if (!checked) return std::unexpected(checked.error());
    interval = *checked;
    if (*task_text && !trim_unicode_space(**task_text).empty()) {
      auto id = parse_uuid(**task_text, "task_id");
      if (!id) return std::unexpected(id.error());
      task = *id;
    }
    return {};
  });
  if (!opened) return std::unexpected(opened.error());
  auto session = opened->store.backfill(task, *interval, opened->now);
  if (!session) return std::unexpected(map_core_err(session.error()));
  std::string id = session->text();
  opened->core.unlock();
  notify_windows(ctx.platform.events);
  return id;
}

}  // namespace

void register_focus_history_commands(CommandRegistry& registry) {
  registry.add("delete_focus_session", delete_focus_session);
  registry.add("backfill_screen_segment", backfill_screen_segment);
}

}  // namespace tesmo
