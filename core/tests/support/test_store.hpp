#pragma once
// Helpers for tests that need an open store: a fresh database in a temporary folder, and raw SQL on it.

#include <cstdint>
#include <string>
#include <string_view>

#include "tesmo_core/store.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo_test {

// The zone by IANA name; throws when the zone database lacks it.
tesmo_core::time::ReportZone zone(std::string_view name);
// An instant; throws when out of range.
tesmo_core::time::Timestamp at(std::int64_t seconds);
// The interval [start, end); throws when it is not a valid interval.
tesmo_core::time::Interval iv(std::int64_t start, std::int64_t end);
// A calendar day.
tesmo_core::time::LocalDate ymd(int y, unsigned m, unsigned d);

// A store opened on "<folder>/tesmo.sqlite3". Defaults to UTC so that small instants are real days.
struct TestStore {
  explicit TestStore(std::string_view zone_name = "UTC");
  TempDir dir;
  std::filesystem::path path;
  tesmo_core::store::Store store;

  // Runs SQL directly on the store's connection; the error message when it fails, else "".
  std::string exec(std::string_view sql);
  // The first column of the first row as an integer (throws when the query fails or has no row).
  std::int64_t query_int(std::string_view sql);
  std::string query_text(std::string_view sql);
};

}  // namespace tesmo_test
