#include "runtime/core_errors.hpp"

#include <gtest/gtest.h>

#include "fake/fake_console.hpp"

namespace tesmo {
namespace {

using tesmo_core::DatabaseError;
using tesmo_core::Error;

TEST(CoreErrors, EveryKindMapsToItsCodeAndOnlyStorageKindsWriteOneLine) {
  struct Case {
    Error error;
    const char* code;
    bool storage_line;
  };
  const Case cases[] = {
      {Error::invalid("UTC timestamp"), "invalid:UTC timestamp", false},
      {Error::not_found("task"), "not_found:task", false},
      {Error::overlap("focus session"), "overlap:focus session", false},
      {Error::backfill_gap(), "storage_error", true},
      {Error::active_focus_exists(), "active_focus_exists", false},
      {Error::task_in_use("child tasks"), "task_in_use:child tasks", false},
      {Error::unrecognized_database(), "storage_error", true},
      {Error::unsupported_schema(9), "storage_error", true},
      {Error::report_zone_mismatch("Europe/Berlin"), "report_zone_mismatch:Europe/Berlin", false},
      {Error::missing_connection_feature("WAL"), "storage_error", true},
      {Error::inconsistent_cache("daily summary"), "storage_error", true},
      {Error::completion_notice_write(DatabaseError{19, "constraint failed"}), "storage_error", true},
      {Error::sqlite(DatabaseError{5, "database is locked"}), "storage_error", true},
      {Error::query_returned_no_rows(), "storage_error", true},
  };
  static_assert(Error::Sqlite == 12, "a new core error kind needs a row here");
  fake::FakeConsole console;
  StorageErrorConsole bound(console);
  for (const auto& c : cases) {
    console.clear();
    std::string code = map_core_err(c.error);
    std::string err = console.text();
    EXPECT_EQ(code, c.code) << c.error.message();
    EXPECT_EQ(err, c.storage_line ? "Tesmo storage error\n" : "") << c.error.message();
  }
}

TEST(CoreErrors, TheStorageLineGoesToTheConsoleBoundLastAndNowhereWithoutOne) {
  fake::FakeConsole outer, inner;
  EXPECT_EQ(map_core_err(Error::backfill_gap()), "storage_error") << "no console bound: the line is dropped";
  {
    StorageErrorConsole bound_outer(outer);
    {
      StorageErrorConsole bound_inner(inner);
      (void)map_core_err(Error::backfill_gap());
    }
    (void)map_core_err(Error::backfill_gap());
  }
  (void)map_core_err(Error::backfill_gap());
  EXPECT_EQ(inner.text(), "Tesmo storage error\n");
  EXPECT_EQ(outer.text(), "Tesmo storage error\n");
}

TEST(CoreErrors, LockAndEarlyReturnFailuresAreStorageUnavailable) {
  EXPECT_EQ(lock_failure_to_storage_unavailable(LockError::poisoned), "storage_unavailable");
  EXPECT_EQ(storage_unavailable_on_early_return(), "storage_unavailable");
}

}  // namespace
}  // namespace tesmo
