#pragma once
// The settings AppCore keeps from the metadata table, with their parse rules. Comparisons are exact and
// case-sensitive; a missing key, a read error or a value the rule refuses gives the default.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tesmo {

// Reads one metadata key: its text, or nothing when it is missing or could not be read.
using MetadataReader = std::function<std::optional<std::string>(std::string_view key)>;

struct AppSettings {
  bool tray_show_timer = true;
  std::string tray_display_mode = "both";
  bool tray_show_current_app = false;
  bool hide_dock_icon = false;
  bool island_enabled = true;
  std::string island_appearance = "obsidian";
  bool island_hover_preview = true;
  bool island_completion_prompt = true;
  bool reminder_sound_enabled = true;
  bool reminder_system_notification_enabled = true;
  std::string theme_mode = "system";
  std::string accent_color = "ink";
  std::string notch_mode = "pomodoro";
  std::string nav_layout = "top";
  std::string window_opacity = "soft";
  friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

// True unless the value is exactly "false" or "0"; a missing value is true.
bool setting_true_unless_false(const std::optional<std::string>& value);
// True only for exactly "true" or "1".
bool setting_true_only_if_true(const std::optional<std::string>& value);
// True only for exactly "1".
bool setting_is_one(const std::optional<std::string>& value);
// An optional leading "+", then decimal digits only, within 32 bits; anything else is nothing.
std::optional<std::uint32_t> parse_u32_setting(std::string_view text);

// The accepted values of the text settings.
bool is_tray_display_mode(std::string_view v);
bool is_island_appearance(std::string_view v);
bool is_theme_mode(std::string_view v);
bool is_accent_color(std::string_view v);
bool is_notch_mode(std::string_view v);
bool is_nav_layout(std::string_view v);
bool is_window_opacity(std::string_view v);

// Reads every setting in its fixed order: tray_show_timer, tray_display_mode (default "both" when the timer is
// shown, else "icon"), tray_show_current_app, hide_dock_icon, island_enabled, island_appearance,
// island_hover_preview, island_completion_prompt, reminder_sound_enabled, reminder_system_notification_enabled,
// theme_mode, accent_color, notch_mode, nav_layout, window_opacity.
AppSettings load_app_settings(const MetadataReader& read);

}  // namespace tesmo
