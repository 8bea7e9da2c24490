#include "data/settings_dtos.hpp"

#include "data/json_text.hpp"

namespace tesmo {

void to_json(nlohmann::ordered_json& out, const ShortcutBindingDto& binding) {
  out = nlohmann::ordered_json::object();
  out["action"] = binding.action;
  out["accelerator"] = binding.accelerator;
  out["defaultAccelerator"] = binding.default_accelerator;
  out["registered"] = binding.registered;
  out["error"] = nullable(binding.error);
}

void to_json(nlohmann::ordered_json& out, const ShortcutSettingsDto& settings) {
  out = nlohmann::ordered_json::object();
  out["bindings"] = settings.bindings;
}

void to_json(nlohmann::ordered_json& out, const ClipboardSettingsDto& settings) {
  out = nlohmann::ordered_json::object();
  out["enabled"] = settings.enabled;
  out["paused"] = settings.paused;
  out["retentionDays"] = settings.retention_days;
  out["maxItems"] = settings.max_items;
  out["excludedApps"] = settings.excluded_apps;
  out["backupInclude"] = settings.backup_include;
  out["copyFeedback"] = settings.copy_feedback;
  out["shortcutAvailable"] = settings.shortcut_available;
  out["quickSearchShortcutAvailable"] = settings.quick_search_shortcut_available;
  out["quickCaptureShortcutAvailable"] = settings.quick_capture_shortcut_available;
}

std::expected<std::string, std::string> serialize_shortcut_settings_response(const ShortcutSettingsDto& settings) {
  return encode_json(settings);
}

std::expected<std::string, std::string> serialize_clipboard_settings_response(const ClipboardSettingsDto& settings) {
  return encode_json(settings);
}

}  // namespace tesmo
