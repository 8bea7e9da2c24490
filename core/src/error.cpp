#include "tesmo_core/error.hpp"

#include <ostream>
#include <utility>

namespace tesmo_core {

namespace {
constexpr int kSqliteDone = 101;
constexpr std::string_view kNoRowsText = "Query returned no rows";
}  // namespace

Error Error::invalid(std::string_view noun) { return Error(Invalid, std::string(noun)); }
Error Error::not_found(std::string_view noun) { return Error(NotFound, std::string(noun)); }
Error Error::overlap(std::string_view noun) { return Error(Overlap, std::string(noun)); }
Error Error::backfill_gap() { return Error(BackfillGap, {}); }
Error Error::active_focus_exists() { return Error(ActiveFocusExists, {}); }
Error Error::task_in_use(std::string_view noun) { return Error(TaskInUse, std::string(noun)); }
Error Error::unrecognized_database() { return Error(UnrecognizedDatabase, {}); }

Error Error::unsupported_schema(std::int64_t version) {
  Error error(UnsupportedSchema, {});
  error.version_ = version;
  return error;
}

Error Error::report_zone_mismatch(std::string stored_zone) {
  return Error(ReportZoneMismatch, std::move(stored_zone));
}

Error Error::missing_connection_feature(std::string_view noun) {
  return Error(MissingConnectionFeature, std::string(noun));
}

Error Error::inconsistent_cache(std::string_view noun) { return Error(InconsistentCache, std::string(noun)); }

Error Error::completion_notice_write(DatabaseError cause) {
  Error error(CompletionNoticeWrite, {});
  error.database_ = std::move(cause);
  return error;
}

Error Error::sqlite(DatabaseError cause) {
  Error error(Sqlite, {});
  error.database_ = std::move(cause);
  return error;
}

Error Error::sqlite(int code, std::string message) { return sqlite(DatabaseError{code, std::move(message)}); }

Error Error::query_returned_no_rows() { return sqlite(kSqliteDone, std::string(kNoRowsText)); }

bool Error::is_no_rows() const {
  return kind_ == Sqlite && database_.code == kSqliteDone && database_.message == kNoRowsText;
}

std::string Error::message() const {
  switch (kind_) {
    case Invalid:
      return "invalid " + text_;
    case NotFound:
      return text_ + " not found";
    case Overlap:
      return "interval overlaps an existing " + text_;
    case BackfillGap:
      return "backfill requires contiguous non-AFK focus activity";
    case ActiveFocusExists:
      return "an active focus session is already in progress";
    case TaskInUse:
      return "task is currently referenced by " + text_;
    case UnrecognizedDatabase:
      return "database is not a recognized Tesmo database";
    case UnsupportedSchema:
      return "cannot open Tesmo schema version " + std::to_string(version_);
    case ReportZoneMismatch:
      return "database report zone is " + text_;
    case MissingConnectionFeature:
      return "SQLite connection did not enable " + text_;
    case InconsistentCache:
      return "database has inconsistent " + text_ + " cache";
    case CompletionNoticeWrite:
      return "completion notice write failed: " + database_.message;
    case Sqlite:
      return database_.message;
  }
  return {};
}

std::ostream& operator<<(std::ostream& out, const Error& error) { return out << error.message(); }

}  // namespace tesmo_core
