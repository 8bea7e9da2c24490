#pragma once
// The store: the one open connection to the database file, with the report zone it was opened in and the slot
// that authorises deleting a focus session. Every persistent operation of the core is a method of `Store`.
//
// Conventions for every method (and for every file that adds methods here):
// - Nothing reads a clock: an operation that writes an instant takes `now`/`updated_at` from its caller.
// - Writes: validate the arguments first (no database needed), then
//   `sqlite::write_transaction(connection(), [&]() -> Result<T> { ... })`, which runs BEGIN IMMEDIATE, the body
//   and COMMIT, rolls back only while a transaction is still open, and returns the first failure.
//   A fact change refreshes every report day it touched inside that same transaction
//   (`summary::refresh_day` / `summary::refresh_interval_days` with `zone()`).
// - Reads run without a transaction.
// - SQL takes parameters only. Prefer `connection().prepare(sql)` (cached, persistent statements) for anything
//   that runs often; `prepare_uncached` for one-off statements.
// - A database failure is Error::Sqlite with the library's own text (trigger messages included); a query that
//   must find a row and finds none is Error::query_returned_no_rows() ("Query returned no rows").
// - One thread at a time uses a Store (the shell keeps it inside the AppCore lock).
// - Each concern declares its methods in its own section below and defines them in its own core/src file;
//   the private layer is core/src/sqlite.hpp.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/summary.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::sqlite {
class Connection;
}

namespace tesmo_core::store {

// The schema version this build creates and upgrades to.
inline constexpr std::int64_t kSchemaVersion = 8;
// 'TESM' in the file header's application id.
inline constexpr std::int64_t kApplicationId = 0x5445534D;

// The id of the one focus session that may be deleted right now, shared with the SQL function
// tesmo_focus_delete_authorized (which compares under the mutex). Empty except while the focus-session
// deletion runs; written only by it.
struct FocusDeleteAuthorization {
  std::mutex mutex;
  std::optional<std::string> session_id;
};

// What Store::status reads.
struct StoreStatus {
  std::int64_t schema_version = 0;
  std::string report_zone;  // the stored zone text

  bool operator==(const StoreStatus&) const = default;
};

using MetadataEntry = std::pair<std::string, std::string>;

class Store {
 public:
  // Opens or creates the database at `path` (which must be absolute) for the report zone: configures the
  // connection, recognises the file, takes a safety copy before an upgrade, creates or upgrades the schema to
  // version 8 in one transaction, and makes the database files owner-only.
  static Result<Store> open(const std::filesystem::path& path, const time::ReportZone& zone);

  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  // The schema version and stored report zone; the database's "no rows" error when the version is outside
  // 1..8 or a core table is missing.
  Result<StoreStatus> status();
  // PRAGMA wal_checkpoint(PASSIVE); a busy answer is Invalid "checkpoint busy".
  Result<void> checkpoint_wal();

  // ---- metadata
  // The value of a key; nothing when the key has no row. The key is used as given.
  Result<std::optional<std::string>> get_metadata(std::string_view key);
  Result<void> set_metadata(std::string_view key, std::string_view value);
  // All pairs in one transaction, in order (update, else insert). "report_zone" or a key that is blank after
  // trimming white space is Invalid "metadata key" and nothing is written.
  Result<void> set_metadata_entries(const std::vector<MetadataEntry>& entries);
  // Rows whose key matches `prefix` followed by "%" under SQLite's LIKE (ASCII case-insensitive; "_" and "%"
  // in the prefix are wildcards), ordered by key. A blank prefix is Invalid "metadata prefix".
  Result<std::vector<MetadataEntry>> metadata_with_prefix(std::string_view prefix);
  // ---- end metadata

  // ---- daily summaries
  // Throws the cache away and recomputes it in one transaction.
  Result<void> rebuild_summaries(time::Timestamp updated_at);
  // Stored rows with from <= date <= to, in date order. Invalid "summary date range", "stored summary date".
  Result<std::vector<summary::DailySummary>> summaries(time::LocalDate from, time::LocalDate to);
  // The last `days` report days up to today (0 and 1 both mean today only; at most 366).
  Result<summary::SummaryWindow> summaries_window(time::Timestamp now, std::uint32_t days);
  // Twelve whole weeks, Monday to Sunday, the last containing today.
  Result<std::vector<summary::HeatmapCell>> heatmap_84_days(time::Timestamp now);
  // The report day of now as "%Y-%m-%d".
  Result<std::string> today_date_string(time::Timestamp now);
  // ---- end daily summaries

  // ---- tasks and tags
  // ---- end tasks and tags

  // ---- projects
  // ---- end projects

  // ---- batch reschedule
  // ---- end batch reschedule

  // ---- due reminders
  // ---- end due reminders

  // ---- active focus
  // ---- end active focus

  // ---- focus settlement and completion notices
  // ---- end focus settlement and completion notices

  // ---- focus session history
  // ---- end focus session history

  // ---- screen activity rows
  // ---- end screen activity rows

  // ---- application classification rules
  // ---- end application classification rules

  // ---- clipboard items
  // ---- end clipboard items

  // ---- backups
  // ---- end backups

  // ---- internals for the store's own method files (core/src); not for callers outside the core
  sqlite::Connection& connection() { return *connection_; }
  const time::ReportZone& zone() const { return zone_; }
  FocusDeleteAuthorization& focus_delete_authorization() { return *delete_authorization_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  Store(std::unique_ptr<sqlite::Connection> connection, std::shared_ptr<FocusDeleteAuthorization> slot,
        time::ReportZone zone, std::filesystem::path path);

  std::unique_ptr<sqlite::Connection> connection_;
  std::shared_ptr<FocusDeleteAuthorization> delete_authorization_;
  time::ReportZone zone_;
  std::filesystem::path path_;
};

// The lower-case hyphenated text of an optional id.
std::optional<std::string> id_text(const std::optional<Uuid>& id);

// ---- steps of Store::open, each usable alone
// The schema version of the connection's file: 0 for a new file; UnrecognizedDatabase, UnsupportedSchema, or
// the database error of a probe that does not compile.
Result<std::int64_t> validate_schema(sqlite::Connection& connection);
// Switches to WAL, retrying a busy database for about 5 seconds; MissingConnectionFeature "WAL".
Result<void> configure_wal(sqlite::Connection& connection);
// Invalid "database foreign key references" when any reference dangles.
Result<void> validate_foreign_keys(sqlite::Connection& connection);
// Task totals against their sessions (InconsistentCache "task duration"), then the daily-summary cache.
Result<void> validate_caches(sqlite::Connection& connection, const time::ReportZone& zone);
// chmod 0600; Invalid "private file permissions".
Result<void> private_file(const std::filesystem::path& path);

}  // namespace tesmo_core::store
