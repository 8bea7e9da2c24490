#include "runtime/settings.hpp"

#include <algorithm>
#include <initializer_list>

namespace tesmo {
namespace {

bool one_of(std::string_view v, std::initializer_list<std::string_view> accepted) {
  return std::find(accepted.begin(), accepted.end(), v) != accepted.end();
}

std::string text_or(const std::optional<std::string>& value, bool (*accepted)(std::string_view),
                    std::string_view fallback) {
  return value && accepted(*value) ? *value : std::string(fallback);
}

}  // namespace

bool setting_true_unless_false(const std::optional<std::string>& value) {
  return !(value && (*value == "false" || *value == "0"));
}

bool setting_true_only_if_true(const std::optional<std::string>& value) {
  return value && (*value == "true" || *value == "1");
}

bool setting_is_one(const std::optional<std::string>& value) { return value && *value == "1"; }

std::optional<std::uint32_t> parse_u32_setting(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(n);
}

bool is_tray_display_mode(std::string_view v) { return one_of(v, {"icon", "data", "both"}); }
bool is_island_appearance(std::string_view v) { return one_of(v, {"system", "obsidian"}); }
bool is_theme_mode(std::string_view v) { return one_of(v, {"dark", "light", "system"}); }
bool is_accent_color(std::string_view v) {
  return one_of(v, {"ink", "pine", "plum", "amber", "cobalt", "terracotta"});
}
bool is_notch_mode(std::string_view v) { return one_of(v, {"pomodoro", "stopwatch"}); }
bool is_nav_layout(std::string_view v) { return one_of(v, {"top", "rail"}); }
bool is_window_opacity(std::string_view v) { return one_of(v, {"soft", "solid", "glass"}); }

AppSettings load_app_settings(const MetadataReader& read) {
  AppSettings s;
  s.tray_show_timer = setting_true_unless_false(read("tray_show_timer"));
  s.tray_display_mode = text_or(read("tray_display_mode"), is_tray_display_mode, s.tray_show_timer ? "both" : "icon");
  s.tray_show_current_app = setting_true_only_if_true(read("tray_show_current_app"));
  s.hide_dock_icon = setting_true_only_if_true(read("hide_dock_icon"));
  s.island_enabled = setting_true_unless_false(read("island_enabled"));
  s.island_appearance = text_or(read("island_appearance"), is_island_appearance, "obsidian");
  s.island_hover_preview = setting_true_unless_false(read("island_hover_preview"));
  s.island_completion_prompt = setting_true_unless_false(read("island_completion_prompt"));
  s.reminder_sound_enabled = setting_true_unless_false(read("reminder_sound_enabled"));
  s.reminder_system_notification_enabled = setting_true_unless_false(read("reminder_system_notification_enabled"));
  s.theme_mode = text_or(read("theme_mode"), is_theme_mode, "system");
  s.accent_color = text_or(read("accent_color"), is_accent_color, "ink");
  s.notch_mode = text_or(read("notch_mode"), is_notch_mode, "pomodoro");
  s.nav_layout = text_or(read("nav_layout"), is_nav_layout, "top");
  s.window_opacity = text_or(read("window_opacity"), is_window_opacity, "soft");
  return s;
}

}  // namespace tesmo
