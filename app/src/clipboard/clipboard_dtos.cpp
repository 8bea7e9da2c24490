#include "clipboard/clipboard_dtos.hpp"

#include <utility>

#include "json/json_text.hpp"

namespace tesmo {

void to_json(nlohmann::ordered_json& out, const ClipboardItemDto& item) {
  out = nlohmann::ordered_json::object();
  out["id"] = item.id;
  out["kind"] = item.kind;
  out["content"] = nullable(item.content);
  out["preview"] = item.preview;
  out["sourceAppId"] = nullable(item.source_app_id);
  out["sourceAppName"] = nullable(item.source_app_name);
  out["pinned"] = item.pinned;
  out["byteSize"] = item.byte_size;
  out["createdAt"] = item.created_at;
  out["hasImage"] = item.has_image;
}

ClipboardItemDto clipboard_item_to_dto(tesmo_core::clipboard::ClipboardItem item) {
  ClipboardItemDto dto;
  dto.id = item.id.text();
  dto.kind = std::move(item.kind);
  dto.content = std::move(item.content);
  dto.preview = std::move(item.preview);
  dto.source_app_id = std::move(item.source_app_id);
  dto.source_app_name = std::move(item.source_app_name);
  dto.pinned = item.pinned;
  dto.byte_size = item.byte_size;
  dto.created_at = item.created_at;
  // A listing reads no image bytes and says so in has_image; an item read whole carries them.
  dto.has_image = item.has_image || (item.image_png.has_value() && !item.image_png->empty());
  return dto;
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

}  // namespace tesmo
