#pragma once
// Clipboard history entries as the store keeps them. Reading the pasteboard, hashing and building previews
// belong to the clipboard watcher; the store only checks, deduplicates by hash, lists and prunes.
//
// Entries can hold copied passwords and tokens: nothing in the core writes their content to a log or to an
// error message.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tesmo_core/records.hpp"

namespace tesmo_core::clipboard {

// The three kinds an entry can have; compared exactly (case-sensitive).
inline constexpr std::string_view kKindText = "text";
inline constexpr std::string_view kKindLink = "link";
inline constexpr std::string_view kKindImage = "image";

// The largest content a capture may carry: 10 MiB, inclusive.
inline constexpr std::uint64_t kMaxByteSize = 10485760;

// Listing limits: 0 asks for one entry, anything above 500 for 500.
inline constexpr std::uint32_t kMaxListLimit = 500;

// Pruning bounds: retention 1..3650 days, kept unpinned entries 1..5000 (0 means the lower bound).
inline constexpr std::uint32_t kMaxRetentionDays = 3650;
inline constexpr std::uint32_t kMaxKeptItems = 5000;

// One stored entry, read back whole.
struct ClipboardItem {
  Uuid id;
  std::string kind;                                  // "text", "link" or "image"
  std::optional<std::string> content;                // set, non-empty, for "text" and "link"
  std::optional<std::vector<std::uint8_t>> image_png;  // set, non-empty, for "image" (absent in listings)
  bool has_image = false;                            // image bytes are stored, also where they were not read
  std::string content_hash;                          // unique across the history
  std::string preview;                               // one line for lists; never blank
  std::optional<std::string> source_app_id;
  std::optional<std::string> source_app_name;
  bool pinned = false;
  std::int64_t byte_size = 0;   // at most kMaxByteSize
  std::int64_t created_at = 0;  // UTC seconds of the capture, re-capture or last pin toggle

  bool operator==(const ClipboardItem&) const = default;
};

// One capture as the watcher builds it; the capture instant is passed beside it.
struct ClipboardCapture {
  std::string kind;
  std::optional<std::string> content;
  std::optional<std::vector<std::uint8_t>> image_png;
  std::string content_hash;
  std::string preview;
  std::optional<std::string> source_app_id;
  std::optional<std::string> source_app_name;
  std::uint64_t byte_size = 0;
};

}  // namespace tesmo_core::clipboard
