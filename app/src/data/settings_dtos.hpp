#pragma once
// Global-shortcut and clipboard settings as the web application sees them. Every key is always written, in
// declaration order; an absent value is null.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesmo {

// One global shortcut. action: "clipboard", "quick_search" or "quick_capture".
struct ShortcutBindingDto {
  std::string action;
  std::string accelerator;          // the one in force: stored, else the default
  std::string default_accelerator;  // "CmdOrCtrl+Shift+V", "CmdOrCtrl+Shift+F", "CmdOrCtrl+Shift+T"
  bool registered = false;
  std::optional<std::string> error;  // the recorded registration error

  bool operator==(const ShortcutBindingDto&) const = default;
};

struct ShortcutSettingsDto {
  std::vector<ShortcutBindingDto> bindings;

  bool operator==(const ShortcutSettingsDto&) const = default;
};

struct ClipboardSettingsDto {
  bool enabled = false;
  bool paused = false;
  std::uint32_t retention_days = 0;  // 1 to 3650
  std::uint32_t max_items = 0;       // 1 to 5000
  std::vector<std::string> excluded_apps;
  bool backup_include = false;
  bool copy_feedback = true;
  bool shortcut_available = true;
  bool quick_search_shortcut_available = true;
  bool quick_capture_shortcut_available = true;

  bool operator==(const ClipboardSettingsDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const ShortcutBindingDto& binding);
void to_json(nlohmann::ordered_json& out, const ShortcutSettingsDto& settings);
void to_json(nlohmann::ordered_json& out, const ClipboardSettingsDto& settings);

// Reply bodies of get_shortcut_settings / set_shortcut and of the clipboard settings commands.
std::expected<std::string, std::string> serialize_shortcut_settings_response(const ShortcutSettingsDto& settings);
std::expected<std::string, std::string> serialize_clipboard_settings_response(const ClipboardSettingsDto& settings);

}  // namespace tesmo
