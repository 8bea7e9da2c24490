// The pre-update hook is declared only with this switch (Debian's SQLite is built with it), so this file sets it
// before anything includes sqlite3.h.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include "row_changes.hpp"

#include "tesmo_core/timer.hpp"

#include <optional>
#include <string_view>

namespace tesmo_core::store {

namespace {

bool starts_with_rest_in_any_case(std::string_view key) {
  constexpr std::string_view rest = "rest";
  if (key.size() < rest.size()) return false;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    const char c = key[i];
    if (c != rest[i] && c != rest[i] - 'a' + 'A') return false;
  }
  return true;
}

void count_key(RowCounts& counts, std::string_view key) {
  if (key.starts_with(timer::kCompletionNoticePrefix)) ++counts.completion_notices;
  if (starts_with_rest_in_any_case(key)) ++counts.rest_keys;
}

// The key of the metadata row before (`old_row`) or after the change; the key is the table's first column.
// Nothing when SQLite cannot give it.
std::optional<std::string_view> metadata_key(sqlite3* db, bool old_row) {
  sqlite3_value* value = nullptr;
  const int got = old_row ? sqlite3_preupdate_old(db, 0, &value) : sqlite3_preupdate_new(db, 0, &value);
  if (got != SQLITE_OK || value == nullptr || sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
  const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(value));
  if (text == nullptr) return std::nullopt;
  return std::string_view(text, static_cast<std::size_t>(sqlite3_value_bytes(value)));
}

void count_metadata_row(RowCounts& counts, sqlite3* db, int operation) {
  // An update can change the key, so both of its keys count. A key that cannot be read counts in every set.
  for (const bool old_row : {true, false}) {
    if (old_row && operation == SQLITE_INSERT) continue;
    if (!old_row && operation == SQLITE_DELETE) continue;
    if (auto key = metadata_key(db, old_row)) {
      count_key(counts, *key);
    } else {
      ++counts.completion_notices;
      ++counts.rest_keys;
    }
  }
}

void count_row(void* context, sqlite3* db, int operation, const char*, const char* table, sqlite3_int64,
               sqlite3_int64) {
  auto& counts = *static_cast<RowCounts*>(context);
  const std::string_view name(table);
  if (name == "tesmo_metadata") {
    count_metadata_row(counts, db, operation);
  } else if (name != "screen_activities" && name != "daily_summaries" && name != "clipboard_items") {
    ++counts.records;
  }
}

}  // namespace

void count_row_changes(sqlite3* db, RowCounts& counts) { (void)sqlite3_preupdate_hook(db, &count_row, &counts); }

}  // namespace tesmo_core::store
