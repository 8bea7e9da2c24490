// The tray settings: the display mode and the show-timer switch (kept in step: the timer shows exactly when the
// mode is not "icon"), and the show-current-app switch. Each stores its keys, updates AppCore, redraws the tray
// and tells the windows.
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "shell/shell_commands.hpp"
#include "shell/tray/tray_render.hpp"

namespace tesmo {
namespace {

struct Write {
  std::string_view key;
  std::string value;
};

// Locks AppCore, opens the store, writes the keys in order (a failure stops there; earlier writes stay), applies
// `update` to AppCore and takes the tray snapshot; then, unlocked, redraws the tray and emits state-changed.
template <class Update>
std::expected<void, std::string> store_tray_setting(CommandContext& ctx, const std::vector<Write>& writes,
                                                    Update update) {
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  for (const Write& write : writes) {
    if (auto written = opened->store.set_metadata(write.key, write.value); !written) {
      return std::unexpected(map_core_err(written.error()));
    }
  }
  update(*opened->core);
  TrayRenderSnapshot snapshot = opened->core->tray_snapshot();
  opened->core.unlock();
  update_tray_ui(ctx.platform, *ctx.state, std::move(snapshot));
  notify_windows(ctx.platform.events);
  return {};
}

std::string flag(bool on) { return on ? "1" : "0"; }

CommandResult set_tray_display_mode(CommandContext& ctx) {
  auto mode = ctx.args.required_string("mode");
  if (!mode) return std::unexpected(mode.error());
  if (!is_tray_display_mode(*mode)) return std::unexpected(std::string("invalid:tray_display_mode"));
  const bool show_timer = *mode != "icon";
  auto done = store_tray_setting(ctx, {{"tray_display_mode", *mode}, {"tray_show_timer", flag(show_timer)}},
                                 [&](AppCore& core) {
                                   core.tray_display_mode = *mode;
                                   core.tray_show_timer = show_timer;
                                 });
  if (!done) return std::unexpected(done.error());
  return *mode;
}

CommandResult set_tray_show_timer(CommandContext& ctx) {
  auto enabled = ctx.args.required_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  const std::string mode = *enabled ? "both" : "icon";
  auto done = store_tray_setting(ctx, {{"tray_show_timer", flag(*enabled)}, {"tray_display_mode", mode}},
                                 [&](AppCore& core) {
                                   core.tray_show_timer = *enabled;
                                   core.tray_display_mode = mode;
                                 });
  if (!done) return std::unexpected(done.error());
  return *enabled;
}

CommandResult set_tray_show_current_app(CommandContext& ctx) {
  auto enabled = ctx.args.required_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto done = store_tray_setting(ctx, {{"tray_show_current_app", flag(*enabled)}},
                                 [&](AppCore& core) { core.tray_show_current_app = *enabled; });
  if (!done) return std::unexpected(done.error());
  return *enabled;
}

}  // namespace

void register_tray_commands(CommandRegistry& registry) {
  registry.add("set_tray_display_mode", set_tray_display_mode);
  registry.add("set_tray_show_timer", set_tray_show_timer);
  registry.add("set_tray_show_current_app", set_tray_show_current_app);
}

}  // namespace tesmo
