#pragma once
// Counting the rows a connection changes, per RowSet (tesmo_core/store.hpp), through SQLite's pre-update hook:
// SQLite calls it with the table's name before each row it inserts, updates or deletes, in a trigger too, and
// in WITHOUT ROWID tables as in the others. (While the hook is set, SQLite also reports the rows of a DELETE
// without WHERE one by one instead of clearing the table at once.) A metadata row is counted by its key, read from
// the row as it was before the change and as it will be after it.

#include <sqlite3.h>

#include <cstdint>

#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

struct RowCounts {
  std::int64_t completion_notices = 0;
  std::int64_t rest_keys = 0;
  std::int64_t records = 0;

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

}  // namespace tesmo_core::store
