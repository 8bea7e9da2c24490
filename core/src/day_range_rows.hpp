#pragma once
// Reading the rows of a list that covers whole report days, shared by the screen activity and focus history
// lists: the range runs from the start of the first day to the end of the last one in the report zone.

#include <chrono>
#include <string_view>
#include <type_traits>
#include <vector>

#include "sqlite.hpp"
#include "tesmo_core/error.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::sqlite {

// Runs `sql` with ?1 and ?2 bound to the start of `from` and the end of `to` and hands every row to `visit` (a
// `Result<void>(const Statement&)`), stopping at its first failure. A range that ends before it starts is an
// invalid `noun`. For the long lists that are consumed row by row: no list of values is built.
template <typename Visit>
Result<void> visit_day_range(Connection& connection, const time::ReportZone& zone, time::LocalDate from,
                             time::LocalDate to, std::string_view sql, std::string_view noun, Visit&& visit) {
  if (std::chrono::sys_days(to) < std::chrono::sys_days(from)) return std::unexpected(Error::invalid(noun));
  auto first = zone.bounds(from);
  if (!first) return std::unexpected(first.error());
  auto last = zone.bounds(to);
  if (!last) return std::unexpected(last.error());

  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, first->start()).bind(2, last->end());
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
    if (auto visited = visit(*stmt); !visited) return visited;
  }
}

// The same range with every row turned into a value by `read` (a `Result<T>(const Statement&)`).
template <typename Read>
auto read_day_range(Connection& connection, const time::ReportZone& zone, time::LocalDate from, time::LocalDate to,
                    std::string_view sql, std::string_view noun, Read read)
    -> Result<std::vector<typename std::invoke_result_t<Read&, const Statement&>::value_type>> {
  using Row = typename std::invoke_result_t<Read&, const Statement&>::value_type;
  std::vector<Row> rows;
  auto visited = visit_day_range(connection, zone, from, to, sql, noun, [&](const Statement& stmt) -> Result<void> {
    auto value = read(stmt);
    if (!value) return std::unexpected(value.error());
    rows.push_back(std::move(*value));
    return {};
  });
  if (!visited) return std::unexpected(visited.error());
  return rows;
}

}  // namespace tesmo_core::sqlite
