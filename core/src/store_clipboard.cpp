// The clipboard history in `clipboard_items`: capture with deduplication by content hash, listing and search,
// lookup by id, pinning, deletion, clearing and pruning.
//
// Entries may hold copied passwords. Their content never goes into an error or a log line, and the
// connection keeps secure_delete on, so the cells and overflow pages of deleted entries are overwritten.
//
// Image entries carry up to 10 MiB of PNG data in `image_png`, a column that sits before `preview`,
// `source_app_name`, `pinned` and `created_at` in the row. A listing never reads those bytes: it asks only for
// their length (which SQLite takes from the row header), so 300 entries with a few 5 MB images cost what 300
// texts cost; the bytes are read by id, one entry at a time. The order and the pin filter come from the index
// `clipboard_recent`, the duplicate check from `clipboard_by_hash`, lookups and deletions go by primary key.
//
// A search matches the texts with clipboard_contains (see clipboard_search.hpp), which answers as LIKE '%query%'
// does but looks for a plain query with memchr, on the row's bytes where they lie.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clipboard_search.hpp"
#include "row_changes.hpp"
#include "sqlite.hpp"
#include "tesmo_core/clipboard.hpp"
#include "tesmo_core/store.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::store {

namespace {

using clipboard::ClipboardCapture;
using clipboard::ClipboardItem;

constexpr std::int64_t kSecondsPerDay = 86400;

// How much of the database file the connection may map for reading. Setting the same value again is a no-op
// in SQLite, so the readers below can ask for it every time.
constexpr std::string_view kMapFileSql = "PRAGMA mmap_size = 1073741824";

// Columns in the order of ClipboardItem; read by read_item.
#define TESMO_CLIPBOARD_COLUMNS                                                                              \
  "id, kind, content, image_png, content_hash, preview, source_app_id, source_app_name, pinned, byte_size, " \
  "created_at"
// The same with the image's length in place of its bytes; read by read_item too.
#define TESMO_CLIPBOARD_LISTED_COLUMNS                                                                            \
  "id, kind, content, length(image_png), content_hash, preview, source_app_id, source_app_name, pinned, "        \
  "byte_size, created_at"

// A listing without a query; one statement serves every filter combination so that it is prepared once: ?1
// kind or NULL, ?2 1 for pinned only, ?4 the limit. Walking `clipboard_recent` in order stops after the limit;
// the kind test reads only columns stored before the image, and SQLite takes `pinned` from the index.
constexpr std::string_view kListSql =
    "SELECT " TESMO_CLIPBOARD_LISTED_COLUMNS
    " FROM clipboard_items"
    " WHERE (?1 IS NULL OR kind = ?1)"
    " AND (?2 = 0 OR pinned = 1)"
    " ORDER BY pinned DESC, created_at DESC, id ASC"
    " LIMIT ?4";

// A search, ?3 being the trimmed query, the other parameters as in kListSql, walking `clipboard_recent` in the
// listing's order. Text entries are matched in their short rows. An image's preview and source lie behind its bytes,
// so they are matched from the connection's memory of them and read from the row only the first time
// (clipboard_image_learn, see clipboard_search.hpp); a listed image's columns are still read from its row.
constexpr std::string_view kSearchSql =
    "SELECT " TESMO_CLIPBOARD_LISTED_COLUMNS
    " FROM clipboard_items"
    " WHERE (?1 IS NULL OR kind = ?1) AND (?2 = 0 OR pinned = 1)"
    " AND CASE WHEN kind = 'image'"
    " THEN coalesce(clipboard_image_contains(id, ?3), clipboard_image_learn(id, preview, source_app_name, ?3))"
    " ELSE clipboard_contains(content, ?3) OR clipboard_contains(preview, ?3) OR clipboard_contains(source_app_name, ?3)"
    " END"
    " ORDER BY pinned DESC, created_at DESC, id ASC"
    " LIMIT ?4";

constexpr std::string_view kItemSql = "SELECT " TESMO_CLIPBOARD_COLUMNS " FROM clipboard_items WHERE id = ?1";

constexpr std::string_view kFindHashSql = "SELECT id FROM clipboard_items WHERE content_hash = ?1";
constexpr std::string_view kTouchSql = "UPDATE clipboard_items SET created_at = ?2 WHERE id = ?1";
constexpr std::string_view kInsertSql =
    "INSERT INTO clipboard_items (" TESMO_CLIPBOARD_COLUMNS ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, 0, ?9, ?10)";

constexpr std::string_view kTogglePinSql =
    "UPDATE clipboard_items SET pinned = 1 - pinned, created_at = MAX(created_at, ?2) WHERE id = ?1";
constexpr std::string_view kDeleteSql = "DELETE FROM clipboard_items WHERE id = ?1";
constexpr std::string_view kClearUnpinnedSql = "DELETE FROM clipboard_items WHERE pinned = 0";

constexpr std::string_view kPruneAgeSql = "DELETE FROM clipboard_items WHERE pinned = 0 AND created_at < ?1";
// The kept entries are skipped along the index; only the ones past them are looked at, usually none or one.
constexpr std::string_view kPruneCountSql =
    "DELETE FROM clipboard_items WHERE id IN ("
    "SELECT id FROM clipboard_items WHERE pinned = 0 ORDER BY created_at DESC, id ASC LIMIT -1 OFFSET ?1)";

#undef TESMO_CLIPBOARD_COLUMNS
#undef TESMO_CLIPBOARD_LISTED_COLUMNS

bool is_kind(std::string_view kind) {
  return kind == clipboard::kKindText || kind == clipboard::kKindLink || kind == clipboard::kKindImage;
}

bool is_blank(std::string_view text) { return text::trim_white_space(text).empty(); }

Result<ClipboardItem> read_item(const sqlite::Statement& row, bool with_image) {
  auto id = Uuid::parse(row.column_text(0), "clipboard id");
  if (!id) return std::unexpected(id.error());
  ClipboardItem item;
  item.id = *id;
  item.kind = row.column_text(1);
  item.content = row.column_optional_text(2);
  // Column 3 is the image itself, or in a listing its length (NULL when there is none).
  if (!row.is_null(3)) {
    if (with_image) {
      item.image_png = row.column_blob(3);
      item.has_image = !item.image_png->empty();
    } else {
      item.has_image = row.column_int64(3) > 0;
    }
  }
  item.content_hash = row.column_text(4);
  item.preview = row.column_text(5);
  item.source_app_id = row.column_optional_text(6);
  item.source_app_name = row.column_optional_text(7);
  item.pinned = row.column_int64(8) != 0;
  item.byte_size = row.column_int64(9);
  item.created_at = row.column_int64(10);
  return item;
}

Result<void> map_file_for_reading(sqlite::Connection& connection) {
  auto stmt = connection.prepare(kMapFileSql);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->run();
}

Result<std::uint64_t> run_counting(sqlite::Connection& connection, std::string_view sql) {
  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto ran = stmt->run(); !ran) return std::unexpected(ran.error());
  return static_cast<std::uint64_t>(stmt->changes());
}

}  // namespace

Result<bool> Store::capture_clipboard(const ClipboardCapture& capture, time::Timestamp now) {
  if (!is_kind(capture.kind)) return std::unexpected(Error::invalid("clipboard kind"));
  if (is_blank(capture.content_hash) || is_blank(capture.preview)) {
    return std::unexpected(Error::invalid("clipboard metadata"));
  }
  if (capture.byte_size > clipboard::kMaxByteSize) return std::unexpected(Error::invalid("clipboard size"));

  sqlite::Connection& db = connection();
  return sqlite::write_transaction(db, [&]() -> Result<bool> {
    auto find = db.prepare(kFindHashSql);
    if (!find) return std::unexpected(find.error());
    find->bind(1, capture.content_hash);
    auto found = find->step();
    if (!found) return std::unexpected(found.error());
    if (*found) {
      const std::string existing = find->column_text(0);
      find->reset();
      auto touch = db.prepare(kTouchSql);
      if (!touch) return std::unexpected(touch.error());
      touch->bind(1, existing).bind(2, now);
      if (auto ran = touch->run(); !ran) return std::unexpected(ran.error());
      return false;
    }
    find->reset();

    auto insert = db.prepare(kInsertSql);
    if (!insert) return std::unexpected(insert.error());
    insert->bind(1, Uuid::generate_v4().text()).bind(2, capture.kind).bind(3, capture.content);
    if (capture.image_png) {
      // Up to 10 MiB that outlive the statement's run: SQLite need not copy them first.
      insert->bind_blob_unowned(4, *capture.image_png);
    } else {
      insert->bind_null(4);
    }
    insert->bind(5, capture.content_hash)
        .bind(6, capture.preview)
        .bind(7, capture.source_app_id)
        .bind(8, capture.source_app_name)
        .bind(9, static_cast<std::int64_t>(capture.byte_size))
        .bind(10, now);
    if (auto ran = insert->run(); !ran) return std::unexpected(ran.error());
    return true;
  });
}

Result<std::vector<ClipboardItem>> Store::clipboard_items(std::optional<std::string_view> query,
                                                          std::optional<std::string_view> kind, bool pinned_only,
                                                          std::uint32_t limit) {
  const std::uint32_t clamped = std::clamp<std::uint32_t>(limit, 1, clipboard::kMaxListLimit);
  std::optional<std::string_view> kind_filter;
  if (kind && is_kind(*kind)) kind_filter = *kind;
  std::optional<std::string_view> search;
  if (query) {
    const std::string_view trimmed = text::trim_white_space(*query);
    if (!trimmed.empty()) search = trimmed;
  }

  if (auto mapped = map_file_for_reading(connection()); !mapped) return std::unexpected(mapped.error());
  auto stmt = connection().prepare(search ? kSearchSql : kListSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, kind_filter).bind(2, pinned_only).bind(4, static_cast<std::int64_t>(clamped));
  if (search) stmt->bind(3, *search);
  std::vector<ClipboardItem> items;
  for (;;) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) break;
    auto item = read_item(*stmt, false);
    if (!item) return std::unexpected(item.error());
    items.push_back(std::move(*item));
  }
  return items;
}

Result<ClipboardItem> Store::clipboard_item(const Uuid& id) {
  if (auto mapped = map_file_for_reading(connection()); !mapped) return std::unexpected(mapped.error());
  auto stmt = connection().prepare(kItemSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id.text());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::unexpected(Error::not_found("clipboard item"));
  return read_item(*stmt, true);
}

Result<void> Store::toggle_clipboard_pin(const Uuid& id, time::Timestamp now) {
  auto stmt = connection().prepare(kTogglePinSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id.text()).bind(2, now);
  if (auto ran = stmt->run(); !ran) return std::unexpected(ran.error());
  if (stmt->changes() == 0) return std::unexpected(Error::not_found("clipboard item"));
  return {};
}

Result<void> Store::delete_clipboard(const Uuid& id) {
  auto stmt = connection().prepare(kDeleteSql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, id.text());
  if (auto ran = stmt->run(); !ran) return std::unexpected(ran.error());
  if (stmt->changes() == 0) return std::unexpected(Error::not_found("clipboard item"));
  return {};
}

Result<std::uint64_t> Store::clear_clipboard(bool keep_pinned) {
  if (keep_pinned) return run_counting(connection(), kClearUnpinnedSql);
  auto cleared = clear_uncounted_table(connection(), *row_counts_, UncountedTable::ClipboardItems);
  if (!cleared) return std::unexpected(cleared.error());
  return static_cast<std::uint64_t>(*cleared);
}

Result<std::uint64_t> Store::prune_clipboard(time::Timestamp now, std::uint32_t retention_days,
                                             std::uint32_t max_items) {
  const std::int64_t days = std::clamp<std::uint32_t>(retention_days, 1, clipboard::kMaxRetentionDays);
  const std::int64_t kept = std::clamp<std::uint32_t>(max_items, 1, clipboard::kMaxKeptItems);

  auto by_age = connection().prepare(kPruneAgeSql);
  if (!by_age) return std::unexpected(by_age.error());
  by_age->bind(1, now.seconds() - days * kSecondsPerDay);
  if (auto ran = by_age->run(); !ran) return std::unexpected(ran.error());
  const auto aged = static_cast<std::uint64_t>(by_age->changes());

  auto by_count = connection().prepare(kPruneCountSql);
  if (!by_count) return std::unexpected(by_count.error());
  by_count->bind(1, kept);
  if (auto ran = by_count->run(); !ran) return std::unexpected(ran.error());
  return aged + static_cast<std::uint64_t>(by_count->changes());
}

}  // namespace tesmo_core::store
