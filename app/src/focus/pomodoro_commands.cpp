// The pomodoro commands. All eight share one frame: lock, the Rest Space refusal (start and resume), the
// clocks, the store, the command's own checks and runtime call, the timer-running flag, the read-out and the
// tray snapshot under the lock; then, after the lock, the tray redraw, "tesmo://pomodoro-tick" with the
// read-out and "tesmo://state-changed". A failure answers at once and emits nothing.
#include "focus/pomodoro_commands.hpp"

#include "json/uuid_text.hpp"
#include "focus/model/pomodoro_runtime.hpp"
#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "json/text.hpp"

namespace tesmo {
namespace {

using pomodoro::PomodoroPhase;
using pomodoro::PomodoroRuntime;
using pomodoro::PomodoroStatus;
using tesmo_core::Uuid;

enum class PomodoroOp { Start, Pause, Resume, Finish, Reset, AttachTask, DetachTask, UpdateConfig };

constexpr std::string_view kBindingFixed = "invalid:task binding is fixed for this round";

// The decoded arguments, before the lock.
struct PomodoroArgs {
  std::optional<std::string> phase;
  std::optional<std::string> task_id;
  bool skip_pending_break = false;
  std::string phase_id;
  pomodoro::PomodoroConfigDto config;
};

std::expected<PomodoroArgs, std::string> decode(PomodoroOp op, const CommandArgs& args) {
  PomodoroArgs out;
  switch (op) {
    case PomodoroOp::Start: {
      auto phase = args.optional_string("phase");
      if (!phase) return std::unexpected(phase.error());
      auto task = args.optional_string("taskId");
      if (!task) return std::unexpected(task.error());
      auto skip = args.optional_bool("skipPendingBreak");
      if (!skip) return std::unexpected(skip.error());
      out.phase = *phase;
      out.task_id = *task;
      out.skip_pending_break = skip->value_or(false);
      break;
    }
    case PomodoroOp::Finish: {
      auto id = args.required_string("phaseId");
      if (!id) return std::unexpected(id.error());
      out.phase_id = *id;
      break;
    }
    case PomodoroOp::AttachTask: {
      auto task = args.required_string("taskId");
      if (!task) return std::unexpected(task.error());
      out.task_id = *task;
      break;
    }
    case PomodoroOp::DetachTask: {
      auto task = args.optional_string("taskId");
      if (!task) return std::unexpected(task.error());
      out.task_id = *task;
      break;
    }
    case PomodoroOp::UpdateConfig: {
      const nlohmann::json& raw = args.raw();
      auto it = raw.is_object() ? raw.find("config") : raw.end();
      if (it == raw.end() || it->is_null()) return std::unexpected(args.argument_error("config", "missing required key"));
      auto config = pomodoro::read_pomodoro_config(*it);
      if (!config) return std::unexpected(args.argument_error("config", config.error()));
      out.config = *config;
      break;
    }
    case PomodoroOp::Pause:
    case PomodoroOp::Resume:
    case PomodoroOp::Reset:
      break;
  }
  return out;
}

// An optional task id: absent or blank after trimming is none; anything else must read as a UUID.
std::expected<std::optional<Uuid>, std::string> optional_task_id(const std::optional<std::string>& text) {
  if (!text || trim_unicode_space(*text).empty()) return std::optional<Uuid>{};
  auto id = parse_uuid(*text, "task_id");
  if (!id) return std::unexpected(id.error());
  return std::optional<Uuid>(*id);
}

// The task must exist; its record is not used further.
std::expected<void, std::string> check_task_exists(tesmo_core::store::Store& store, const Uuid& id) {
  auto task = store.get_task(id);
  if (!task) return std::unexpected(map_core_err(task.error()));
  return {};
}

bool stopwatch_holds_focus(const AppCore& core) { return core.focus_timer.snapshot().has_value(); }

PomodoroPhase requested_phase(const std::optional<std::string>& text) {
  if (text == "short_break") return PomodoroPhase::ShortBreak;
  if (text == "long_break") return PomodoroPhase::LongBreak;
  return PomodoroPhase::Work;
}

// The frame's middle: the command's own checks and its runtime call, with the clocks read and the store open.
std::expected<void, std::string> run_operation(PomodoroOp op, const PomodoroArgs& args, AppCore& core,
                                               tesmo_core::store::Store& store, std::uint64_t mono,
                                               tesmo_core::time::Timestamp wall,
                                               const std::optional<Uuid>& task_id) {
  PomodoroRuntime& runtime = core.pomodoro;
  switch (op) {
    case PomodoroOp::Start: {
      if (args.skip_pending_break) return runtime.skip_pending_break();
      const PomodoroPhase phase = requested_phase(args.phase);
      if (phase == PomodoroPhase::Work && stopwatch_holds_focus(core)) {
        return std::unexpected(std::string("active_focus_exists"));
      }
      auto task = optional_task_id(args.task_id);
      if (!task) return std::unexpected(task.error());
      if (*task) {
        if (auto exists = check_task_exists(store, **task); !exists) return exists;
      }
      return runtime.start_phase(store, phase, *task, mono, wall);
    }
    case PomodoroOp::Pause:
      return runtime.pause(store, tesmo_core::PauseReason::User, mono, wall);
    case PomodoroOp::Resume:
      if (runtime.phase == PomodoroPhase::Work && stopwatch_holds_focus(core)) {
        return std::unexpected(std::string("active_focus_exists"));
      }
      return runtime.resume(store, mono, wall);
    case PomodoroOp::Finish: {
      auto id = parse_uuid(args.phase_id, "phase_id");
      if (!id) return std::unexpected(id.error());
      // Another phase id (one that already ended, or one that never ran) settles nothing: a repeated finish is
      // answered with the current state.
      if (runtime.phase_id != *id) return {};
      auto settled = runtime.settle_phase(store, mono, wall, false);
      if (!settled) return std::unexpected(settled.error());
      return {};
    }
    case PomodoroOp::Reset:
      return runtime.reset(store);
    case PomodoroOp::AttachTask: {
      if (auto exists = check_task_exists(store, *task_id); !exists) return exists;
      if (runtime.holds_focus()) return std::unexpected(std::string(kBindingFixed));
      runtime.attach_task(*task_id);
      return {};
    }
    case PomodoroOp::DetachTask:
      if (runtime.holds_focus()) return std::unexpected(std::string(kBindingFixed));
      runtime.detach_task(task_id);
      return {};
    case PomodoroOp::UpdateConfig:
      return runtime.save_config(store, args.config);
  }
  return {};
}

bool changes_status(PomodoroOp op) {
  return op == PomodoroOp::Start || op == PomodoroOp::Pause || op == PomodoroOp::Resume ||
         op == PomodoroOp::Finish || op == PomodoroOp::Reset;
}

CommandResult run_pomodoro(PomodoroOp op, CommandContext& ctx) {
  auto args = decode(op, ctx.args);
  if (!args) return std::unexpected(args.error());

  auto core = lock_core(*ctx.state);
  if (!core) return std::unexpected(core.error());
  AppCore& app = **core;

  if (op == PomodoroOp::Start || op == PomodoroOp::Resume) {
    if (app.rest_active()) {
      return std::unexpected(std::string("rest_space_already_running"));
    }
  }

  auto wall = wall_now(ctx.platform.clocks);
  if (!wall) return std::unexpected(wall.error());
  const std::uint64_t mono = app.sample_timer_clock();

  // The attach and detach commands read their task id before the store is opened.
  std::optional<Uuid> task_id;
  if (op == PomodoroOp::AttachTask) {
    auto id = parse_uuid(*args->task_id, "task_id");
    if (!id) return std::unexpected(id.error());
    task_id = *id;
  } else if (op == PomodoroOp::DetachTask) {
    auto id = optional_task_id(args->task_id);
    if (!id) return std::unexpected(id.error());
    task_id = *id;
  }

  auto opened = app.ensure_open();
  if (!opened) return std::unexpected(opened.error());
  tesmo_core::store::Store& store = **opened;

  auto done = run_operation(op, *args, app, store, mono, *wall, task_id);
  // The flag follows the pomodoro even when the operation failed half-way (a failed settlement pauses it).
  if (changes_status(op)) app.refresh_timer_running_flag();
  if (!done) return std::unexpected(done.error());

  nlohmann::ordered_json state = app.pomodoro.to_dto(store, mono, *wall);
  std::function<void()> redraw_tray;
  if (ctx.state->take_tray_redraw) redraw_tray = ctx.state->take_tray_redraw(app);
  core->unlock();

  if (redraw_tray) redraw_tray();
  emit_pomodoro_tick(ctx.platform.events, state);
  notify_windows(ctx.platform.events);
  return state;
}

}  // namespace

void register_pomodoro_commands(CommandRegistry& registry) {
  const std::pair<const char*, PomodoroOp> commands[] = {
      {"pomodoro_start", PomodoroOp::Start},
      {"pomodoro_pause", PomodoroOp::Pause},
      {"pomodoro_resume", PomodoroOp::Resume},
      {"pomodoro_finish", PomodoroOp::Finish},
      {"pomodoro_reset", PomodoroOp::Reset},
      {"pomodoro_attach_task", PomodoroOp::AttachTask},
      {"pomodoro_detach_task", PomodoroOp::DetachTask},
      {"pomodoro_update_config", PomodoroOp::UpdateConfig},
  };
  for (const auto& [name, op] : commands) {
    registry.add(name, [op](CommandContext& ctx) { return run_pomodoro(op, ctx); });
  }
}

}  // namespace tesmo
