#include "support/test_store.hpp"

#include <chrono>
#include <stdexcept>

#include "sqlite.hpp"
#include "store_internals.hpp"

namespace tesmo_test {

tesmo_core::time::ReportZone zone(std::string_view name) {
  auto found = tesmo_core::time::ReportZone::find(name);
  if (!found) throw std::runtime_error("unknown zone " + std::string(name));
  return *found;
}

tesmo_core::time::Timestamp at(std::int64_t seconds) {
  auto t = tesmo_core::time::Timestamp::create(seconds);
  if (!t) throw std::runtime_error(t.error().message());
  return *t;
}

tesmo_core::time::Interval iv(std::int64_t start, std::int64_t end) {
  auto made = tesmo_core::time::Interval::create(start, end);
  if (!made) throw std::runtime_error(made.error().message());
  return *made;
}

tesmo_core::time::LocalDate ymd(int y, unsigned m, unsigned d) {
  return tesmo_core::time::LocalDate{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

namespace {
tesmo_core::store::Store open_or_throw(const std::filesystem::path& path, std::string_view zone_name) {
  auto opened = tesmo_core::store::Store::open(path, zone(zone_name));
  if (!opened) throw std::runtime_error("open failed: " + opened.error().message());
  return std::move(*opened);
}
}  // namespace

TestStore::TestStore(std::string_view zone_name)
    : path(dir / "tesmo.sqlite3"), store(open_or_throw(path, zone_name)) {}

std::string TestStore::exec(std::string_view sql) {
  auto done = tesmo_core::store::connection_of(store).exec(sql);
  return done ? std::string() : done.error().message();
}

std::int64_t TestStore::query_int(std::string_view sql) {
  auto stmt = tesmo_core::store::connection_of(store).prepare_uncached(sql);
  if (!stmt) throw std::runtime_error(stmt.error().message());
  if (auto row = stmt->step_row(); !row) throw std::runtime_error(row.error().message());
  return stmt->column_int64(0);
}

std::string TestStore::query_text(std::string_view sql) {
  auto stmt = tesmo_core::store::connection_of(store).prepare_uncached(sql);
  if (!stmt) throw std::runtime_error(stmt.error().message());
  if (auto row = stmt->step_row(); !row) throw std::runtime_error(row.error().message());
  return stmt->column_text(0);
}

}  // namespace tesmo_test
