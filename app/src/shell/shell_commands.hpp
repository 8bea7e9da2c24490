#pragma once
// Registration of the shell's own commands, one function per concern. Setup calls each of them on the registry
// before the dispatcher starts; other areas add their own register_* functions beside these.

#include "runtime/dispatch.hpp"

namespace tesmo {

// set_theme_mode, set_accent_color, set_nav_layout, set_window_opacity.
void register_appearance_commands(CommandRegistry& registry);
// set_app_language.
void register_language_commands(CommandRegistry& registry);
// set_tray_display_mode, set_tray_show_timer, set_tray_show_current_app.
void register_tray_commands(CommandRegistry& registry);
// Every shell command built so far (the ones above and get_release_info).
void register_shell_commands(CommandRegistry& registry);

}  // namespace tesmo
