#pragma once
// The single failure value of the core. Every fallible operation returns Result<T>; the kind decides how the
// shell reports it, the message is what a person reads.

#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>

namespace tesmo_core {

// A failure reported by the database library: its result code and its own message, kept unchanged
// (trigger messages included).
struct DatabaseError {
  int code = 0;         // SQLite (extended) result code; 101 (SQLITE_DONE) for "no row"
  std::string message;  // the library's text, e.g. "overlapping screen activity"

  bool operator==(const DatabaseError&) const = default;
};

class Error {
 public:
  // The kinds in their fixed order; callers branch on the kind, never on the text.
  enum Kind : std::uint8_t {
    Invalid,                   // noun: "invalid {}"
    NotFound,                  // noun: "{} not found"
    Overlap,                   // noun: "interval overlaps an existing {}"
    BackfillGap,               // "backfill requires contiguous non-AFK focus activity"
    ActiveFocusExists,         // "an active focus session is already in progress"
    TaskInUse,                 // noun: "task is currently referenced by {}"
    UnrecognizedDatabase,      // "database is not a recognized Tesmo database"
    UnsupportedSchema,         // schema version: "cannot open Tesmo schema version {}"
    ReportZoneMismatch,        // stored zone name: "database report zone is {}"
    MissingConnectionFeature,  // noun: "SQLite connection did not enable {}"
    InconsistentCache,         // noun: "database has inconsistent {} cache"
    CompletionNoticeWrite,     // database error: "completion notice write failed: {}"
    Sqlite,                    // database error: the library's own text
  };

  static Error invalid(std::string_view noun);
  static Error not_found(std::string_view noun);
  static Error overlap(std::string_view noun);
  static Error backfill_gap();
  static Error active_focus_exists();
  static Error task_in_use(std::string_view noun);
  static Error unrecognized_database();
  static Error unsupported_schema(std::int64_t version);
  static Error report_zone_mismatch(std::string stored_zone);
  static Error missing_connection_feature(std::string_view noun);
  static Error inconsistent_cache(std::string_view noun);
  static Error completion_notice_write(DatabaseError cause);
  static Error sqlite(DatabaseError cause);
  static Error sqlite(int code, std::string message);
  // The database's "no row" error, raised when a query that must find a row finds none.
  static Error query_returned_no_rows();

  Kind kind() const { return kind_; }
  // The noun for Invalid, NotFound, Overlap, TaskInUse, MissingConnectionFeature and InconsistentCache;
  // the stored zone name for ReportZoneMismatch; empty otherwise.
  const std::string& noun() const { return text_; }
  // The schema version of UnsupportedSchema; 0 otherwise.
  std::int64_t schema_version() const { return version_; }
  // The database error of Sqlite and CompletionNoticeWrite; empty otherwise.
  const DatabaseError& database() const { return database_; }
  // True for the "no row" database error.
  bool is_no_rows() const;

  // The English message: the kind's template with the payload in place.
  std::string message() const;

  bool operator==(const Error&) const = default;

 private:
  Error(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}

  Kind kind_;
  std::string text_;
  std::int64_t version_ = 0;
  DatabaseError database_;
};

std::ostream& operator<<(std::ostream& out, const Error& error);

template <class T>
using Result = std::expected<T, Error>;

}  // namespace tesmo_core
