// The island's settings and requests. The material and the switch change the island at once and are saved when
// the store can take them; the appearance and the two prompt flags are saved first and fail when they cannot be.
#include "island/island_commands.hpp"

#include <algorithm>
#include <chrono>

#include "runtime/app_core.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/events.hpp"

namespace tesmo {
namespace {

using island::IslandController;
using island::IslandSyncPtr;

// How long the geometry may take on the main thread before the fixed record answers instead.
constexpr std::chrono::seconds kGeometryWait{5};

// The Rest Space test under a waiting lock; a broken lock counts as no break.
bool rest_running(CommandContext& ctx) { return ctx.state != nullptr && island::rest_running(*ctx.state, true); }

CommandResult get_geometry(CommandContext& ctx, IslandController& controller, const IslandSyncPtr& sync) {
  const bool rest = rest_running(ctx);
  const std::string material = controller.current_material();
  const bool enabled = controller.enabled->load();
  // Computed on the main thread, waited for without any lock held; the answer leaves last_geometry alone.
  auto computed = ctx.platform.main_thread.post_and_wait(
      [sync, rest, material, enabled] {
        std::optional<island::NativeGeometry> native = sync->compute(rest, material);
        island::IslandGeometryDto geometry = native ? native->geometry : island::fallback_geometry(material);
        if (!enabled) geometry.visible = false;
        return geometry;
      },
      kGeometryWait);
  if (!computed && computed.error() == MainThreadError::closed) {
    return std::unexpected(main_thread_unavailable_error());
  }
  nlohmann::ordered_json out;
  to_json(out, computed ? *computed : island::fallback_geometry(material));
  return out;
}

void post_pass(CommandContext& ctx, const IslandSyncPtr& sync, bool rest) {
  if (sync) (void)sync->post_pass(rest);
  (void)ctx;
}

CommandResult set_bounds(CommandContext& ctx, IslandController& controller, const IslandSyncPtr& sync) {
  auto width = ctx.args.required_number("width");
  if (!width) return std::unexpected(width.error());
  auto height = ctx.args.required_number("height");
  if (!height) return std::unexpected(height.error());
  auto expanded = ctx.args.required_bool("expanded");
  if (!expanded) return std::unexpected(expanded.error());
  island::IslandHitBox box{std::clamp(*width, island::kMinHitWidth, island::kMaxHitWidth),
                           std::clamp(*height, island::kMinHitHeight, island::kMaxHitHeight), *expanded};
  if (auto guard = controller.hit_box->lock()) **guard = box;
  post_pass(ctx, sync, rest_running(ctx));
  return nullptr;
}

CommandResult set_material(CommandContext& ctx, IslandController& controller, const IslandSyncPtr& sync) {
  auto mode = ctx.args.required_string("mode");
  if (!mode) return std::unexpected(mode.error());
  if (*mode != "glass" && *mode != "obsidian") return std::unexpected(std::string("invalid:island_material"));
  if (auto guard = controller.material->lock()) **guard = *mode;
  // Saved when the store can take it; the island has changed either way.
  bool rest = false;
  if (auto core = lock_command_core(ctx)) {
    if (auto store = (*core)->ensure_open()) (void)(*store)->set_metadata("island_material", *mode);
    rest = (*core)->rest_session.running();
  }
  post_pass(ctx, sync, rest);
  return *mode;
}

CommandResult set_enabled(CommandContext& ctx, IslandController& controller, const IslandSyncPtr& sync) {
  auto enabled = ctx.args.required_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  controller.enabled->store(*enabled);
  bool rest = false;
  if (auto core = lock_command_core(ctx)) {
    (*core)->island_enabled = *enabled;
    if (auto store = (*core)->ensure_open()) (void)(*store)->set_metadata("island_enabled", *enabled ? "1" : "0");
    rest = (*core)->rest_session.running();
  }
  // The pass orders the window out when the island is off and back in when it is on.
  post_pass(ctx, sync, rest);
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

void register_island_commands(CommandRegistry& registry, IslandController& controller, ShellWindowContext& windows,
                              IslandSyncPtr sync) {
  registry.add_without_arguments("island_get_geometry", [&controller, sync](CommandContext& ctx) {
    return get_geometry(ctx, controller, sync);
  });
  registry.add("island_set_bounds",
               [&controller, sync](CommandContext& ctx) { return set_bounds(ctx, controller, sync); });
  registry.add("island_set_material",
               [&controller, sync](CommandContext& ctx) { return set_material(ctx, controller, sync); });
  registry.add("island_set_enabled",
               [&controller, sync](CommandContext& ctx) { return set_enabled(ctx, controller, sync); });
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
