#include "data/clipboard_dtos.hpp"

#include "data/json_text.hpp"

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

}  // namespace tesmo
