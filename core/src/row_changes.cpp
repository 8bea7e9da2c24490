// The pre-update hook is declared only with this switch (Debian's SQLite is built with it), so this file sets it
// before anything includes sqlite3.h.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include "row_changes.hpp"

#include <string_view>

namespace tesmo_core::store {

namespace {

void count_row(void* context, sqlite3*, int, const char*, const char* table, sqlite3_int64, sqlite3_int64) {
  auto& counts = *static_cast<RowCounts*>(context);
  const std::string_view name(table);
  if (name == "tesmo_metadata") {
    ++counts.metadata;
  } else if (name != "screen_activities" && name != "daily_summaries" && name != "clipboard_items") {
    ++counts.records;
  }
}

}  // namespace

void count_row_changes(sqlite3* db, RowCounts& counts) { (void)sqlite3_preupdate_hook(db, &count_row, &counts); }

}  // namespace tesmo_core::store
