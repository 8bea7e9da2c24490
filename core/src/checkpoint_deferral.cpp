// CheckpointDeferral and checkpoint_database_file (see tesmo_core/store.hpp).
//
// The automatic checkpoint is SQLite's commit hook on the connection: after each commit it is told the
// journal's length in pages and checkpoints once that reaches the threshold. A deferral puts its own hook in its
// place, which records the length and checkpoints only past its bound, and gives the
// connection its own hook back when it ends.

#include <sqlite3.h>

#include "sqlite.hpp"
#include "store_internals.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

namespace {

// SQLite's own threshold, which the store's connection keeps.
constexpr int kSqliteDefaultPages = 1000;

// The connection's automatic-checkpoint threshold, 0 when it has none; SQLite's default when it cannot be read,
// so that ending the deferral never leaves the connection without one.
int automatic_checkpoint_pages(sqlite::Connection& connection) {
  auto stmt = connection.prepare("PRAGMA wal_autocheckpoint");
  if (!stmt) return kSqliteDefaultPages;
  auto row = stmt->step();
  if (!row || !*row) return kSqliteDefaultPages;
  return static_cast<int>(stmt->column_int64(0));
}

}  // namespace

CheckpointDeferral::CheckpointDeferral(Store& store, int bound_pages)
    : connection_(&connection_of(store)), bound_pages_(bound_pages) {
  automatic_pages_ = automatic_checkpoint_pages(*connection_);
  sqlite3_wal_hook(connection_->handle(), &CheckpointDeferral::on_commit, this);
}

CheckpointDeferral::~CheckpointDeferral() {
  // Puts SQLite's own hook back with the threshold it had, or none.
  (void)sqlite3_wal_autocheckpoint(connection_->handle(), automatic_pages_);
}

bool CheckpointDeferral::fold_due() const { return automatic_pages_ > 0 && !folded_ && pages_ >= automatic_pages_; }

int CheckpointDeferral::on_commit(void* self, sqlite3* db, const char* schema, int pages) {
  auto* deferral = static_cast<CheckpointDeferral*>(self);
  deferral->pages_ = pages;
  deferral->folded_ = false;
  if (pages >= deferral->bound_pages_) {
    // As SQLite's own hook does: the commit stands whatever the checkpoint answers.
    deferral->folded_ = sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
  }
  return SQLITE_OK;
}

Result<void> checkpoint_database_file(const std::filesystem::path& path) {
  if (!path.is_absolute()) return std::unexpected(Error::invalid("database path"));
  // Neither CREATE nor URI: a missing file stays missing, and the name is only ever a file name.
  auto opened = sqlite::Connection::open(path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!opened) return std::unexpected(opened.error());
  sqlite::Connection& connection = *opened;
  // A passive checkpoint never waits for the store's connection; only opening the journal might, briefly.
  if (const int rc = sqlite3_busy_timeout(connection.handle(), 100); rc != SQLITE_OK) {
    return std::unexpected(connection.last_error(rc));
  }
  // The store's own setting: the database file is flushed after the pages are copied into it.
  if (auto done = connection.exec("PRAGMA synchronous = FULL"); !done) return done;
  // Reading the header is what tells a new connection that the file keeps a journal, and opens it.
  auto mode = connection.prepare_uncached("PRAGMA journal_mode");
  if (!mode) return std::unexpected(mode.error());
  if (auto row = mode->step_row(); !row) return row;
  if (mode->column_text(0) != "wal") return {};
  mode->reset();
  const int rc = sqlite3_wal_checkpoint_v2(connection.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  if (rc != SQLITE_OK) return std::unexpected(connection.last_error(rc));
  return {};
}

}  // namespace tesmo_core::store
