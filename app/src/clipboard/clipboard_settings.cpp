#include "clipboard/clipboard_settings.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "json/text.hpp"
#include "runtime/settings.hpp"

namespace tesmo {

std::optional<std::string> read_clipboard_setting(tesmo_core::store::Store& store, std::string_view key) {
  auto value = store.get_metadata(key);
  if (!value) return std::nullopt;
  return *value;
}

std::uint32_t stored_u32_or(tesmo_core::store::Store& store, std::string_view key, std::uint32_t fallback) {
  auto text = read_clipboard_setting(store, key);
  if (!text) return fallback;
  return parse_u32_setting(*text).value_or(fallback);
}

std::vector<std::string> stored_excluded_apps(tesmo_core::store::Store& store) {
  auto text = read_clipboard_setting(store, kClipboardExcludedAppsKey);
  if (!text) return {};
  const nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_array()) return {};
  std::vector<std::string> apps;
  apps.reserve(parsed.size());
  for (const auto& entry : parsed) {
    if (!entry.is_string()) return {};
    apps.push_back(entry.get<std::string>());
  }
  return apps;
}

bool copy_feedback_on(tesmo_core::store::Store& store) {
  auto value = read_clipboard_setting(store, kClipboardCopyFeedbackKey);
  return !(value && *value == "0");
}

ClipboardSettingsDto clipboard_settings_from_store(tesmo_core::store::Store& store) {
  auto is_one = [&](std::string_view key) { return setting_is_one(read_clipboard_setting(store, key)); };
  ClipboardSettingsDto dto;
  dto.enabled = is_one(kClipboardEnabledKey);
  dto.paused = is_one(kClipboardPausedKey);
  dto.retention_days =
      std::clamp<std::uint32_t>(stored_u32_or(store, kClipboardRetentionDaysKey, kDefaultRetentionDays), 1,
                                kMaxRetentionDays);
  dto.max_items = std::clamp<std::uint32_t>(stored_u32_or(store, kClipboardMaxItemsKey, kDefaultMaxItems), 1, kMaxItems);
  dto.excluded_apps = stored_excluded_apps(store);
  dto.backup_include = is_one(kClipboardBackupIncludeKey);
  dto.copy_feedback = copy_feedback_on(store);
  dto.shortcut_available = !is_one("clipboard_shortcut_error");
  dto.quick_search_shortcut_available = !is_one("quick_search_shortcut_error");
  dto.quick_capture_shortcut_available = !is_one("quick_capture_shortcut_error");
  return dto;
}

std::vector<std::string> clean_excluded_apps(const std::vector<std::string>& entries) {
  std::vector<std::string> kept;
  std::vector<std::string> kept_lower;
  for (const auto& entry : entries) {
    const std::string_view trimmed = trim_unicode_space(entry);
    if (trimmed.empty() || trimmed.size() > kMaxExclusionBytes) continue;
    std::string lower = ascii_lower(trimmed);
    if (std::find(kept_lower.begin(), kept_lower.end(), lower) != kept_lower.end()) continue;
    kept.emplace_back(trimmed);
    kept_lower.push_back(std::move(lower));
  }
  return kept;
}

}  // namespace tesmo
