#include "tasks/task_commands.hpp"

#include <fmt/format.h>

#include "tasks/task_dtos.hpp"
#include "json/uuid_text.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "json/text.hpp"
#include "tasks/task_inputs.hpp"

namespace tesmo {
namespace {

namespace time = tesmo_core::time;
using tesmo_core::Uuid;
using tesmo_core::store::Store;

// The shell's wording for an argument it cannot decode (the same form CommandArgs uses).
std::string arg_error(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// A required structured argument read by `read`; missing or null is the shell's missing-key refusal.
template <class Read>
auto required_record(CommandContext& ctx, std::string_view command, std::string_view key, Read read)
    -> std::expected<typename decltype(read(std::declval<const nlohmann::json&>()))::value_type, std::string> {
  const nlohmann::json& raw = ctx.args.raw();
  auto it = raw.find(key);
  if (it == raw.end() || it->is_null()) return std::unexpected(arg_error(command, key, "missing required key"));
  auto value = read(*it);
  if (!value) return std::unexpected(arg_error(command, key, value.error()));
  return std::move(*value);
}

// A required array argument whose elements `read` decodes one by one.
template <class T, class Read>
std::expected<std::vector<T>, std::string> required_list(CommandContext& ctx, std::string_view command,
                                                         std::string_view key, Read read) {
  const nlohmann::json& raw = ctx.args.raw();
  auto it = raw.find(key);
  if (it == raw.end() || it->is_null()) return std::unexpected(arg_error(command, key, "missing required key"));
  auto list = read_record_list<T>(*it, read);
  if (!list) return std::unexpected(arg_error(command, key, list.error()));
  return std::move(*list);
}

ReadResult<std::string> read_text(const nlohmann::json& value) {
  if (!value.is_string()) return std::unexpected(ReadError("invalid type: expected a string"));
  return value.get<std::string>();
}

CommandResult task_reply(const tesmo_core::Task& task, Store& store) { return json_object(task, store.zone()); }

CommandResult create_task(CommandContext& ctx) {
  auto input = required_record(ctx, "create_task", "input", read_create_task_input);
  if (!input) return std::unexpected(input.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  Store& store = opened->store;
  const time::Timestamp now = opened->now;

  Uuid project_id;
  if (input->project_id && !trim_unicode_space(*input->project_id).empty()) {
    auto parsed = parse_uuid(*input->project_id, "project_id");
    if (!parsed) return std::unexpected(parsed.error());
    project_id = *parsed;
  } else {
    // Committed on its own: the default project stays even when a later step refuses the task.
    auto project = store.ensure_default_project(now);
    if (!project) return std::unexpected(map_core_err(project.error()));
    project_id = project->id;
  }
  auto due = resolve_due_date(store.zone(), input->due_date_ymd, input->due_time_hm);
  if (!due) return std::unexpected(due.error());

  tesmo_core::NewTask task;
  task.due_date = *due;
  task.title = input->title;
  task.project_id = project_id;
  task.notes = input->notes;
  task.estimated_sec = input->estimated_sec.value_or(0);
  task.sort_order = 0;
  task.created_at = now;
  auto id = store.create_task_with_tags(task, input->tags.value_or(std::vector<std::string>{}));
  if (!id) return std::unexpected(map_core_err(id.error()));
  auto created = store.get_task(*id);
  if (!created) return std::unexpected(map_core_err(created.error()));
  notify_windows(ctx.platform.events);
  return task_reply(*created, store);
}

CommandResult update_task(CommandContext& ctx) {
  auto input = required_record(ctx, "update_task", "input", read_update_task_input);
  if (!input) return std::unexpected(input.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  Store& store = opened->store;
  auto id = parse_uuid(input->id, "task_id");
  if (!id) return std::unexpected(id.error());
  auto due = resolve_due_date(store.zone(), input->due_date_ymd, input->due_time_hm);
  if (!due) return std::unexpected(due.error());

  tesmo_core::TaskEdit edit;
  edit.due_date = *due;
  edit.title = input->title;
  edit.tags = input->tags.value_or(std::vector<std::string>{});
  edit.notes = input->notes;
  edit.estimated_sec = input->estimated_sec.value_or(0);
  auto updated = store.update_task(*id, edit, opened->now);
  if (!updated) return std::unexpected(map_core_err(updated.error()));
  notify_windows(ctx.platform.events);
  return task_reply(*updated, store);
}

CommandResult set_task_status(CommandContext& ctx) {
  auto id_text = ctx.args.required_string("id");
  if (!id_text) return std::unexpected(id_text.error());
  auto status_text = ctx.args.required_string("status");
  if (!status_text) return std::unexpected(status_text.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  Store& store = opened->store;
  auto id = parse_uuid(*id_text, "task_id");
  if (!id) return std::unexpected(id.error());
  auto status = tesmo_core::TaskStatus::parse(*status_text);
  if (!status) return std::unexpected(map_core_err(status.error()));
  if (auto set = store.set_task_status(*id, *status, opened->now); !set) {
    return std::unexpected(map_core_err(set.error()));
  }
  auto task = store.get_task(*id);
  if (!task) return std::unexpected(map_core_err(task.error()));
  notify_windows(ctx.platform.events);
  return task_reply(*task, store);
}

CommandResult delete_task(CommandContext& ctx) {
  auto id_text = ctx.args.required_string("id");
  if (!id_text) return std::unexpected(id_text.error());
  Uuid id;
  // The id is checked before the store is opened.
  auto opened = open_core_at_now(ctx, [&]() -> std::expected<void, std::string> {
    auto parsed = parse_uuid(*id_text, "task_id");
    if (!parsed) return std::unexpected(parsed.error());
    id = *parsed;
    return {};
  });
  if (!opened) return std::unexpected(opened.error());
  // The pomodoro lets go of the task before the store is asked, and keeps it let go even when the store
  // refuses the deletion (a task with focus history, for one).
  opened->core->pomodoro.detach_task(id);
  if (auto deleted = opened->store.delete_task(id, opened->now); !deleted) {
    return std::unexpected(map_core_err(deleted.error()));
  }
  notify_windows(ctx.platform.events);
  return nlohmann::ordered_json(nullptr);
}

CommandResult batch_reschedule_tasks(CommandContext& ctx) {
  auto ids_text = required_list<std::string>(ctx, "batch_reschedule_tasks", "ids", read_text);
  if (!ids_text) return std::unexpected(ids_text.error());
  auto due_text = ctx.args.optional_string("dueDateYmd");
  if (!due_text) return std::unexpected(due_text.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  Store& store = opened->store;
  std::vector<Uuid> ids;
  ids.reserve(ids_text->size());
  for (const std::string& text : *ids_text) {
    auto id = parse_uuid(text, "task_id");
    if (!id) return std::unexpected(id.error());
    ids.push_back(*id);
  }
  auto due = resolve_due_date(store.zone(), *due_text, std::nullopt);
  if (!due) return std::unexpected(due.error());
  auto snapshots = store.batch_reschedule_tasks(ids, *due, opened->now);
  if (!snapshots) return std::unexpected(map_core_err(snapshots.error()));
  notify_windows(ctx.platform.events);
  nlohmann::ordered_json reply = nlohmann::ordered_json::array();
  for (const auto& snapshot : *snapshots) reply.push_back(reschedule_snapshot_to_dto(snapshot));
  return reply;
}

CommandResult undo_batch_reschedule(CommandContext& ctx) {
  auto records =
      required_list<RescheduleSnapshotDto>(ctx, "undo_batch_reschedule", "snapshots", read_reschedule_snapshot);
  if (!records) return std::unexpected(records.error());
  auto expected_text = ctx.args.optional_string("expectedDueDateYmd");
  if (!expected_text) return std::unexpected(expected_text.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  Store& store = opened->store;
  auto expected = resolve_due_date(store.zone(), *expected_text, std::nullopt);
  if (!expected) return std::unexpected(expected.error());

  std::vector<tesmo_core::TaskRescheduleSnapshot> snapshots;
  snapshots.reserve(records->size());
  for (const RescheduleSnapshotDto& record : *records) {
    auto task_id = parse_uuid(record.task_id, "task_id");
    if (!task_id) return std::unexpected(task_id.error());
    tesmo_core::TaskRescheduleSnapshot snapshot;
    snapshot.task_id = *task_id;
    snapshot.token = record.token;
    if (record.previous_due_date) {
      // A receipt never holds an instant outside the stored range, so such a snapshot cannot match one.
      auto previous = time::Timestamp::create(*record.previous_due_date);
      if (!previous) return std::unexpected(std::string("invalid:task changed since reschedule"));
      snapshot.previous_due_date = *previous;
    }
    // Carried along only: the undo neither compares nor restores it.
    snapshot.previous_updated_at = time::Timestamp::create(record.previous_updated_at).value_or(time::Timestamp());
    snapshots.push_back(std::move(snapshot));
  }
  if (auto undone = store.undo_batch_reschedule(snapshots, *expected, opened->now); !undone) {
    return std::unexpected(map_core_err(undone.error()));
  }
  notify_windows(ctx.platform.events);
  return nlohmann::ordered_json(nullptr);
}

CommandResult acknowledge_due_reminder(CommandContext& ctx) {
  constexpr std::string_view kCommand = "acknowledge_due_reminder";
  auto id_text = ctx.args.required_string("id");
  if (!id_text) return std::unexpected(id_text.error());
  // Decoded as a UUID by the argument decoding itself: any text form, taken as given (not trimmed).
  auto id = parse_uuid_forms(*id_text);
  if (!id) return std::unexpected(arg_error(kCommand, "id", "expected a UUID"));
  auto revision_text = ctx.args.required_string("revision");
  if (!revision_text) return std::unexpected(revision_text.error());
  // Checked before the application state is touched, so a bad revision is refused even while the store
  // cannot be opened.
  auto revision = parse_signed_decimal_i64(*revision_text);
  if (!revision) return std::unexpected(std::string("invalid:due_revision"));

  // The wall clock is read only once the store is open.
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  auto now = wall_now(ctx.platform.clocks);
  if (!now) return std::unexpected(now.error());
  if (auto acknowledged = opened->store.acknowledge_due_reminder(*id, *revision, *now); !acknowledged) {
    return std::unexpected(map_core_err(acknowledged.error()));
  }
  opened->core.unlock();
  notify_windows(ctx.platform.events);
  return nlohmann::ordered_json(nullptr);
}

}  // namespace

void register_task_commands(CommandRegistry& registry) {
  registry.add("create_task", create_task);
  registry.add("update_task", update_task);
  registry.add("set_task_status", set_task_status);
  registry.add("delete_task", delete_task);
  registry.add("batch_reschedule_tasks", batch_reschedule_tasks);
  registry.add("undo_batch_reschedule", undo_batch_reschedule);
  registry.add("acknowledge_due_reminder", acknowledge_due_reminder);
}

}  // namespace tesmo
