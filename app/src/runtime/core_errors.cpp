#include "runtime/core_errors.hpp"

#include <atomic>

namespace tesmo {

namespace {

std::atomic<Console*> storage_error_console{nullptr};

}  // namespace

StorageErrorConsole::StorageErrorConsole(Console& console) : previous_(storage_error_console.exchange(&console)) {}

StorageErrorConsole::~StorageErrorConsole() { storage_error_console.store(previous_); }

std::string map_core_err(tesmo_core::Error error) {
  using K = tesmo_core::Error::Kind;
  switch (error.kind()) {
    case K::Invalid:
      return "invalid:" + error.noun();
    case K::NotFound:
      return "not_found:" + error.noun();
    case K::Overlap:
      return "overlap:" + error.noun();
    case K::ActiveFocusExists:
      return "active_focus_exists";
    case K::TaskInUse:
      return "task_in_use:" + error.noun();
    case K::ReportZoneMismatch:
      return "report_zone_mismatch:" + error.noun();
    case K::BackfillGap:
    case K::UnrecognizedDatabase:
    case K::UnsupportedSchema:
    case K::MissingConnectionFeature:
    case K::InconsistentCache:
    case K::CompletionNoticeWrite:
    case K::Sqlite:
      break;
  }
  if (Console* console = storage_error_console.load()) console->write("Tesmo storage error\n");
  return std::string(kStorageError);
}

std::string lock_failure_to_storage_unavailable(LockError) { return std::string(kStorageUnavailable); }

std::string storage_unavailable_on_early_return() { return std::string(kStorageUnavailable); }

}  // namespace tesmo
