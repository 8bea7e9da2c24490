#pragma once
// The clipboard history's settings as the metadata table keeps them, and their reading rules: what the settings
// commands answer (clipboard_settings_from_store) and what the watcher reads at each capture.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard/clipboard_dtos.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

inline constexpr std::string_view kClipboardEnabledKey = "clipboard_enabled";
inline constexpr std::string_view kClipboardPausedKey = "clipboard_paused";
inline constexpr std::string_view kClipboardCopyFeedbackKey = "clipboard_copy_feedback";
inline constexpr std::string_view kClipboardRetentionDaysKey = "clipboard_retention_days";
inline constexpr std::string_view kClipboardMaxItemsKey = "clipboard_max_items";
inline constexpr std::string_view kClipboardExcludedAppsKey = "clipboard_excluded_apps";
inline constexpr std::string_view kClipboardBackupIncludeKey = "clipboard_backup_include";

inline constexpr std::uint32_t kDefaultRetentionDays = 7;
inline constexpr std::uint32_t kDefaultMaxItems = 200;
inline constexpr std::uint32_t kMaxRetentionDays = 3650;
inline constexpr std::uint32_t kMaxItems = 5000;
// The longest exclusion entry kept, in bytes.
inline constexpr std::size_t kMaxExclusionBytes = 512;

// The stored value, or absent when the key has no row or cannot be read.
std::optional<std::string> read_clipboard_setting(tesmo_core::store::Store& store, std::string_view key);

// The stored number (an optional "+", then digits, within 32 bits), else the default; not clamped.
std::uint32_t stored_u32_or(tesmo_core::store::Store& store, std::string_view key, std::uint32_t fallback);

// The JSON array of strings under "clipboard_excluded_apps"; empty when absent, unreadable or of another shape.
std::vector<std::string> stored_excluded_apps(tesmo_core::store::Store& store);

// Copy feedback is on unless the stored value is exactly "0" (a failed read counts as on).
bool copy_feedback_on(tesmo_core::store::Store& store);

// The settings as the windows see them, read from the metadata table alone (never from the switches). Never fails.
ClipboardSettingsDto clipboard_settings_from_store(tesmo_core::store::Store& store);

// The exclusion list as it is stored: entries trimmed, empty ones and those over 512 bytes dropped, and of
// entries equal but for ASCII letter case the first kept, in the given order.
std::vector<std::string> clean_excluded_apps(const std::vector<std::string>& entries);

}  // namespace tesmo
