#pragma once
// Counting the rows a connection changes, per RowSet (tesmo_core/store.hpp), through SQLite's pre-update hook:
// SQLite calls it with the table's name before each row it inserts, updates or deletes, in a trigger too, and
// in WITHOUT ROWID tables as in the others. A metadata row is counted by its key, read from the row as it was
// before the change and as it will be after it.
//
// While the hook is set, SQLite compiles a DELETE without WHERE into a visit of every row instead of clearing the
// table's b-trees at once, so a whole-table delete through the connection is counted like any other (a test's,
// a restore's). The store's own whole-table deletes all empty tables in no RowSet, which clear_uncounted_table
// empties in one step with the hook lifted: on a year of screen rows that is the difference between a fraction
// of a second and over a second under the AppCore lock.
//
// The counts can only miss rows the hook never saw: rows changed while another hook took its place (or while
// it could not be set at all). still_counting finds that out before a stamp is read from the counts.

#include <cstdint>

#include "tesmo_core/error.hpp"
#include "tesmo_core/store.hpp"

struct sqlite3;

namespace tesmo_core::sqlite {
class Connection;
}

namespace tesmo_core::store {

struct RowCounts {
  std::int64_t completion_notices = 0;
  std::int64_t rest_keys = 0;
  std::int64_t records = 0;
  // Set when the hook was found replaced while lifting it, for still_counting to answer.
  bool missed = false;

  std::int64_t of(RowSet rows) const {
    switch (rows) {
      case RowSet::CompletionNotices:
        return completion_notices;
      case RowSet::RestKeys:
        return rest_keys;
      case RowSet::Records:
        break;
    }
    return records;
  }
};

// Counts every row `db` changes from now on into `counts`, which must outlive the connection. The connection
// takes no other pre-update hook.
void count_row_changes(sqlite3* db, RowCounts& counts);

// True when the counting hook has been the connection's own hook since the last call, so `counts` holds every
// row changed through it. Otherwise (another hook took its place, the hook was cleared, or it never took) rows
// may have changed unseen: the hook is set again, every count moves, so that no stamp read from now on equals
// one read before, and the answer is false.
bool still_counting(sqlite3* db, RowCounts& counts);

// The tables the store empties whole. They are in no RowSet (no kept read reads them), have no delete trigger
// and no foreign key to or from them, so SQLite can clear them in one step.
enum class UncountedTable { ScreenActivities, DailySummaries, ClipboardItems };

// DELETE FROM the table without WHERE, prepared and run with the counting hook lifted so that SQLite clears it
// in one step, then set again. Returns the rows deleted.
Result<std::int64_t> clear_uncounted_table(sqlite::Connection& connection, RowCounts& counts, UncountedTable table);

}  // namespace tesmo_core::store
