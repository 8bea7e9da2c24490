#pragma once
// A clipboard history entry as the web application sees it: never the image bytes or the content hash, only
// whether an image is there. Every key is always written, in declaration order; an absent value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tesmo_core/clipboard.hpp"

namespace tesmo {

struct ClipboardItemDto {
  std::string id;
  std::string kind;  // "text", "link" or "image"
  std::optional<std::string> content;
  std::string preview;
  std::optional<std::string> source_app_id;
  std::optional<std::string> source_app_name;
  bool pinned = false;
  std::int64_t byte_size = 0;
  std::int64_t created_at = 0;
  bool has_image = false;

  bool operator==(const ClipboardItemDto&) const = default;
};

// The clipboard settings as the web application sees them.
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

void to_json(nlohmann::ordered_json& out, const ClipboardItemDto& item);
void to_json(nlohmann::ordered_json& out, const ClipboardSettingsDto& settings);

// Never fails; the image bytes and the content hash are dropped.
ClipboardItemDto clipboard_item_to_dto(tesmo_core::clipboard::ClipboardItem item);

}  // namespace tesmo
