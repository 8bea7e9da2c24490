// Theme, accent colour, navigation layout and window opacity: validated exactly, stored, kept in AppCore and
// announced with "tesmo://state-changed".
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "data/release_info.hpp"
#include "shell/shell_commands.hpp"
#include "data/shell_status.hpp"

namespace tesmo {
namespace {

struct AppearanceCommand {
  const char* name;
  const char* argument;
  const char* metadata_key;
  const char* invalid_error;
  bool (*accepted)(std::string_view);
  std::string AppSettings::*field;
};

const AppearanceCommand kCommands[] = {
    {"set_theme_mode", "mode", "theme_mode", "invalid:theme_mode", is_theme_mode, &AppSettings::theme_mode},
    {"set_accent_color", "color", "accent_color", "invalid:accent_color", is_accent_color, &AppSettings::accent_color},
    {"set_nav_layout", "layout", "nav_layout", "invalid:nav_layout", is_nav_layout, &AppSettings::nav_layout},
    {"set_window_opacity", "opacity", "window_opacity", "invalid:window_opacity", is_window_opacity,
     &AppSettings::window_opacity},
};

CommandResult run(const AppearanceCommand& cmd, CommandContext& ctx) {
  auto value = ctx.args.required_string(cmd.argument);
  if (!value) return std::unexpected(value.error());
  if (!cmd.accepted(*value)) return std::unexpected(cmd.invalid_error);
  auto saved = save_shown_setting(ctx, cmd.metadata_key, *value,
                                  [&](AppCore& core) { static_cast<AppSettings&>(core).*cmd.field = *value; });
  if (!saved) return std::unexpected(saved.error());
  return *value;
}

}  // namespace

void register_appearance_commands(CommandRegistry& registry) {
  for (const auto& cmd : kCommands) {
    registry.add(cmd.name, [&cmd](CommandContext& ctx) { return run(cmd, ctx); });
  }
}

void register_shell_commands(CommandRegistry& registry) {
  register_language_commands(registry);
  register_appearance_commands(registry);
  register_shell_status_commands(registry);
  register_release_commands(registry);
  register_tray_commands(registry);
}

}  // namespace tesmo
