// The stopwatch focus commands. All six share one frame: lock, refusals, clocks, id argument, store, one runtime
// operation, the timer-running flag and the tray snapshot under the lock; then, after the lock, the tray redraw,
// "tesmo://timer-tick" and "tesmo://state-changed". A failure anywhere before the end of the runtime operation
// answers at once and emits nothing.
#include "focus/focus_commands.hpp"

#include "focus/pomodoro_commands.hpp"

#include "focus/focus_dtos.hpp"
#include "json/uuid_text.hpp"
#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "json/text.hpp"

namespace tesmo {
namespace {

namespace timer = tesmo_core::timer;
using tesmo_core::Uuid;

enum class FocusOp { Start, Pause, Resume, Finish, Discard, AcknowledgeRecovery };

constexpr std::string_view kNoActiveFocus = "not_found:active focus";

// An optional id argument: absent, null or blank is none; anything else must read as a UUID.
std::expected<std::optional<Uuid>, std::string> optional_id(const std::optional<std::string>& text,
                                                            std::string_view field) {
  if (!text || trim_unicode_space(*text).empty()) return std::optional<Uuid>{};
  auto id = parse_uuid(*text, field);
  if (!id) return std::unexpected(id.error());
  return std::optional<Uuid>(*id);
}

// What the runtime operation left: the focus read-out, or the settlement of focus_finish.
struct FocusOutcome {
  std::optional<ActiveFocusDto> focus;
  std::optional<timer::FocusSettlement> settlement;
};

// Whether focus_finish may settle the focus under this id from the stopwatch. The one active focus row is shared
// with the pomodoro: settling the pomodoro's work phase from here would leave the pomodoro's own runtime holding a
// focus that no longer exists and drop its completion notice. So an id that names the stored focus is honoured
// only when the stopwatch holds that focus; any other id goes on to the receipt lookup.
tesmo_core::Result<bool> stopwatch_may_finish(AppCore& core, tesmo_core::store::Store& store, const Uuid& id) {
  const auto& held = core.focus_timer.active();
  if (held && held->logical_session_id == id) return true;
  auto stored = store.get_active_focus();
  if (!stored) return std::unexpected(stored.error());
  return !(*stored && (*stored)->logical_session_id == id);
}

CommandResult run_focus(FocusOp op, CommandContext& ctx) {
  std::optional<std::string> id_text;
  if (op == FocusOp::Start || op == FocusOp::Finish) {
    auto arg = ctx.args.optional_string(op == FocusOp::Start ? "taskId" : "logicalSessionId");
    if (!arg) return std::unexpected(arg.error());
    id_text = *arg;
  }

  auto core = lock_core(*ctx.state);
  if (!core) return std::unexpected(core.error());
  AppCore& app = **core;

  if (op == FocusOp::Start || op == FocusOp::Resume) {
    if (app.pomodoro.holds_focus()) {
      return std::unexpected("pomodoro_active");
    }
    if (app.rest_active()) {
      return std::unexpected("rest_space_already_running");
    }
  }

  tesmo_core::time::Timestamp wall;
  std::uint64_t mono = 0;
  if (op != FocusOp::Discard && op != FocusOp::AcknowledgeRecovery) {
    auto now = wall_now(ctx.platform.clocks);
    if (!now) return std::unexpected(now.error());
    wall = *now;
    mono = app.sample_timer_clock();
  }

  std::optional<Uuid> id;
  if (op == FocusOp::Start || op == FocusOp::Finish) {
    auto parsed = optional_id(id_text, op == FocusOp::Start ? "task_id" : "logical_session_id");
    if (!parsed) return std::unexpected(parsed.error());
    id = *parsed;
  }

  auto opened = app.ensure_open();
  if (!opened) return std::unexpected(opened.error());
  tesmo_core::store::Store& store = **opened;

  auto& runtime = app.focus_timer;
  tesmo_core::Result<timer::TimerSnapshot> snapshot = std::unexpected(tesmo_core::Error::invalid("focus operation"));
  FocusOutcome outcome;
  switch (op) {
    case FocusOp::Start:
      snapshot = runtime.start(store, id, mono, wall);
      break;
    case FocusOp::Pause:
      snapshot = runtime.pause(store, tesmo_core::PauseReason::User, false, mono, wall);
      break;
    case FocusOp::Resume:
      snapshot = runtime.resume(store, mono, wall);
      break;
    case FocusOp::AcknowledgeRecovery:
      snapshot = runtime.acknowledge_recovery(store);
      break;
    case FocusOp::Finish: {
      if (id) {
        auto allowed = stopwatch_may_finish(app, store, *id);
        if (!allowed) return std::unexpected(map_core_err(allowed.error()));
        if (!*allowed) return std::unexpected(std::string(kNoActiveFocus));
      }
      auto settled = runtime.finish(store, id, mono, wall);
      if (!settled) return std::unexpected(map_core_err(settled.error()));
      outcome.settlement = std::move(*settled);
      break;
    }
    case FocusOp::Discard:
      if (auto discarded = runtime.discard(store); !discarded) {
        return std::unexpected(map_core_err(discarded.error()));
      }
      break;
  }
  if (op != FocusOp::Finish && op != FocusOp::Discard) {
    if (!snapshot) return std::unexpected(map_core_err(snapshot.error()));
    outcome.focus = snapshot_to_dto(std::move(*snapshot), store);
  }
  if (op != FocusOp::AcknowledgeRecovery) app.refresh_timer_running_flag();
  std::function<void()> tray;
  if (ctx.state->take_tray_redraw) tray = ctx.state->take_tray_redraw(app);
  core->unlock();

  if (tray) tray();
  nlohmann::ordered_json tick = nullptr;
  if (outcome.focus) tick = *outcome.focus;
  emit_timer_tick(ctx.platform.events, tick);
  notify_windows(ctx.platform.events);

  if (outcome.settlement) return nlohmann::ordered_json(settlement_to_dto(std::move(*outcome.settlement)));
  if (op == FocusOp::Discard) return nullptr;
  return tick;
}

}  // namespace

void register_focus_commands(CommandRegistry& registry) {
  register_stopwatch_commands(registry);
  register_focus_history_commands(registry);
  register_completion_notice_commands(registry);
  register_pomodoro_commands(registry);
}

void register_stopwatch_commands(CommandRegistry& registry) {
  const std::pair<const char*, FocusOp> commands[] = {
      {"focus_start", FocusOp::Start},     {"focus_pause", FocusOp::Pause},
      {"focus_resume", FocusOp::Resume},   {"focus_finish", FocusOp::Finish},
      {"focus_discard", FocusOp::Discard}, {"focus_acknowledge_recovery", FocusOp::AcknowledgeRecovery},
  };
  for (const auto& [name, op] : commands) {
    registry.add(name, [op](CommandContext& ctx) { return run_focus(op, ctx); });
  }
}

}  // namespace tesmo
