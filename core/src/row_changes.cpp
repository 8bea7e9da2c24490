// The pre-update hook is declared only with this switch (Debian's SQLite is built with it), so this file sets it
// before anything includes sqlite3.h.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include "row_changes.hpp"

#include "sqlite.hpp"
#include "tesmo_core/timer.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tesmo_core::store {

namespace {

std::string_view name_of(UncountedTable table) {
  switch (table) {
    case UncountedTable::ScreenActivities:
      return "screen_activities";
    case UncountedTable::DailySummaries:
      return "daily_summaries";
    case UncountedTable::ClipboardItems:
      break;
  }
  return "clipboard_items";
}

bool is_uncounted(std::string_view table) {
  for (const UncountedTable uncounted :
       {UncountedTable::ScreenActivities, UncountedTable::DailySummaries, UncountedTable::ClipboardItems}) {
    if (table == name_of(uncounted)) return true;
  }
  return false;
}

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
  } else if (!is_uncounted(name)) {
    ++counts.records;
  }
}

// Lifts the counting hook for its lifetime. A hook other than the counting one found in its place is noted as a
// miss: rows may have changed that no count saw.
class LiftedHook {
 public:
  LiftedHook(sqlite3* db, RowCounts& counts) : db_(db), counts_(counts) {
    if (sqlite3_preupdate_hook(db_, nullptr, nullptr) != &counts_) counts_.missed = true;
  }
  ~LiftedHook() { (void)sqlite3_preupdate_hook(db_, &count_row, &counts_); }
  LiftedHook(const LiftedHook&) = delete;
  LiftedHook& operator=(const LiftedHook&) = delete;

 private:
  sqlite3* db_;
  RowCounts& counts_;
};

}  // namespace

void count_row_changes(sqlite3* db, RowCounts& counts) { (void)sqlite3_preupdate_hook(db, &count_row, &counts); }

bool still_counting(sqlite3* db, RowCounts& counts) {
  // Setting the hook again answers the context of the hook it replaces: the counts' own address unless another
  // hook took its place or none was set.
  const bool held = sqlite3_preupdate_hook(db, &count_row, &counts) == &counts;
  if (held && !counts.missed) return true;
  counts.missed = false;
  ++counts.completion_notices;
  ++counts.rest_keys;
  ++counts.records;
  return false;
}

Result<std::int64_t> clear_uncounted_table(sqlite::Connection& connection, RowCounts& counts, UncountedTable table) {
  // SQLite decides between clearing and visiting each row when it compiles the statement, and compiles it again
  // if the schema changed before it runs: the hook stays lifted from preparing to the last step. The table's
  // rows are counted nowhere, so lifting it loses no count; the name comes from the enumeration, never from text
  // handed in.
  const LiftedHook lifted(connection.handle(), counts);
  const std::string sql = "DELETE FROM main." + std::string(name_of(table));
  auto stmt = connection.prepare_uncached(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto ran = stmt->run(); !ran) return std::unexpected(ran.error());
  return stmt->changes();
}

}  // namespace tesmo_core::store
