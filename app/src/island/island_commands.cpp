// The island's settings and requests. The material and the switch change the island at once and are saved when
// the store can take them; the appearance and the two prompt flags are saved first and fail when they cannot be.
#include "island/island_commands.hpp"

#include <algorithm>

#include "runtime/app_core.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/events.hpp"

namespace tesmo {
namespace {

using island::IslandController;

CommandResult set_bounds(CommandContext& ctx, IslandController& controller) {
  auto width = ctx.args.required_number("width");
  if (!width) return std::unexpected(width.error());
  auto height = ctx.args.required_number("height");
  if (!height) return std::unexpected(height.error());
  auto expanded = ctx.args.required_bool("expanded");
  if (!expanded) return std::unexpected(expanded.error());
  island::IslandHitBox box{std::clamp(*width, island::kMinHitWidth, island::kMaxHitWidth),
                           std::clamp(*height, island::kMinHitHeight, island::kMaxHitHeight), *expanded};
  if (auto guard = controller.hit_box->lock()) **guard = box;
  return nullptr;
}

CommandResult set_material(CommandContext& ctx, IslandController& controller) {
  auto mode = ctx.args.required_string("mode");
  if (!mode) return std::unexpected(mode.error());
  if (*mode != "glass" && *mode != "obsidian") return std::unexpected(std::string("invalid:island_material"));
  if (auto guard = controller.material->lock()) **guard = *mode;
  // Saved when the store can take it; the island has changed either way.
  if (auto opened = open_core(ctx)) (void)opened->store.set_metadata("island_material", *mode);
  return *mode;
}

CommandResult set_enabled(CommandContext& ctx, IslandController& controller) {
  auto enabled = ctx.args.required_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  controller.enabled->store(*enabled);
  if (auto core = lock_command_core(ctx)) {
    (*core)->island_enabled = *enabled;
    if (auto store = (*core)->ensure_open()) (void)(*store)->set_metadata("island_enabled", *enabled ? "1" : "0");
  }
  notify_windows(ctx.platform.events);
  return *enabled;
}

CommandResult set_appearance(CommandContext& ctx) {
  auto mode = ctx.args.required_string("mode");
  if (!mode) return std::unexpected(mode.error());
  if (!is_island_appearance(*mode)) return std::unexpected(std::string("invalid:island_appearance"));
  auto saved = save_shown_setting(ctx, "island_appearance", *mode,
                                  [&](AppCore& core) { core.island_appearance = *mode; });
  if (!saved) return std::unexpected(saved.error());
  return *mode;
}

CommandResult set_flag(CommandContext& ctx, std::string_view key, bool AppSettings::*field) {
  auto enabled = ctx.args.required_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto saved = save_shown_setting(ctx, key, *enabled ? "1" : "0",
                                  [&](AppCore& core) { static_cast<AppSettings&>(core).*field = *enabled; });
  if (!saved) return std::unexpected(saved.error());
  return *enabled;
}

CommandResult open_panel(CommandContext& ctx, ShellWindowContext& windows) {
  // Placed at the anchor the tray last gave it; its own failure is not the command's.
  bool posted = ctx.platform.main_thread.post([&windows] { (void)show_panel_anchored(windows, std::nullopt); });
  if (!posted) return std::unexpected(main_thread_unavailable_error());
  return nullptr;
}

CommandResult open_clipboard(CommandContext& ctx) {
  emit_event(ctx.platform.events, "tesmo://toggle-island-clipboard", nullptr);
  Windows& windows = ctx.platform.windows;
  (void)ctx.platform.main_thread.post([&windows] {
    if (windows.exists("island")) (void)windows.focus("island");
  });
  return nullptr;
}

}  // namespace

void register_island_commands(CommandRegistry& registry, IslandController& controller, ShellWindowContext& windows) {
  registry.add("island_set_bounds", [&controller](CommandContext& ctx) { return set_bounds(ctx, controller); });
  registry.add("island_set_material", [&controller](CommandContext& ctx) { return set_material(ctx, controller); });
  registry.add("island_set_enabled", [&controller](CommandContext& ctx) { return set_enabled(ctx, controller); });
  registry.add("set_island_appearance", set_appearance);
  registry.add("set_island_hover_preview",
               [](CommandContext& ctx) { return set_flag(ctx, "island_hover_preview", &AppSettings::island_hover_preview); });
  registry.add("set_island_completion_prompt", [](CommandContext& ctx) {
    return set_flag(ctx, "island_completion_prompt", &AppSettings::island_completion_prompt);
  });
  registry.add_without_arguments("island_open_panel", [&windows](CommandContext& ctx) { return open_panel(ctx, windows); });
  registry.add_without_arguments("open_island_clipboard", open_clipboard);
}

}  // namespace tesmo
