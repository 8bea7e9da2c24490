// A completion notice shown by the web application stops being pending; the task focus mode says which timer a
// task's focus action starts.
#include <fmt/format.h>

#include "focus/focus_commands.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "runtime/local_trace.hpp"

namespace tesmo {
namespace {

CommandResult acknowledge_completion_notice(CommandContext& ctx) {
  auto id = ctx.args.required_uuid("id");
  if (!id) return std::unexpected(id.error());
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  AppCore& core = *opened->core;
  auto changed = opened->store.acknowledge_completion_notice(*id);
  if (!changed) return std::unexpected(map_core_err(changed.error()));
  // The ticker's next five-second check raises the level again when a due task or another notice waits.
  if (*changed && core.tray_attention == 2) core.tray_attention = 0;
  std::function<void()> tray;
  if (ctx.state->take_tray_redraw) tray = ctx.state->take_tray_redraw(core);
  opened->core.unlock();
  if (*changed) {
    local_trace::event("notice_presented", fmt::format("id={}", id->text()));
    if (tray) tray();
    notify_windows(ctx.platform.events);
  }
  return nullptr;
}

CommandResult set_task_focus_mode(CommandContext& ctx) {
  auto mode = ctx.args.required_string("mode");
  if (!mode) return std::unexpected(mode.error());
  if (*mode != "pomodoro" && *mode != "stopwatch") return std::unexpected("invalid:task_focus_mode");
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  if (auto written = opened->store.set_metadata("notch_mode", *mode); !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  opened->core->notch_mode = *mode;
  opened->core.unlock();
  notify_windows(ctx.platform.events);
  return *mode;
}

}  // namespace

void register_completion_notice_commands(CommandRegistry& registry) {
  registry.add("acknowledge_completion_notice", acknowledge_completion_notice);
  registry.add("set_task_focus_mode", set_task_focus_mode);
}

}  // namespace tesmo
