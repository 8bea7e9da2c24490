#pragma once
// The task list in ranges of task ids: what list_tasks walks in one range and TaskListRead walks in several,
// each on whichever store reads it, before joining them in list order. Also the door for the core's tests of
// the ranges and their joining.

#include <optional>
#include <string>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

// Task ids by their stored text in byte order: from `from` (inclusive) up to `to` (exclusive), or to the end
// when `to` is absent. The default range holds every task.
struct TaskKeyRange {
  std::string from;
  std::optional<std::string> to;

  bool operator==(const TaskKeyRange&) const = default;
};
// The ranges that the texts in `bounds` split every id text into, in key order: together they hold every id text
// exactly once, whatever the bounds (given in any order; repeats and empty texts count once and not at all). No
// bounds give the one range of every task.
std::vector<TaskKeyRange> task_key_ranges(std::vector<std::string> bounds);

// One range of the task list as walked by scan_tasks, not yet in list order; order_tasks joins them.
struct TaskScan {
  // A malformed row: its stored sort keys (read whatever else in the row is wrong), its position in `tasks`
  // and what is wrong with it.
  struct Failure {
    std::int64_t sort_order = 0;
    std::int64_t created_at = 0;
    std::size_t position = 0;
    Error error;  // no default: a failure always says what went wrong
  };
  // Every task of the range in id order, its sort keys in sort_order and created_at. A malformed row keeps its
  // place here, filled only as far as it could be read. (A vector, so a scan moves without throwing and a
  // vector of scans grows by moving them, not copying.)
  std::vector<Task> tasks;
  // Of the range's malformed rows, the one that comes first in list order.
  std::optional<Failure> failure;
  // Whether every id of the range is stored in lower case, the form Tesmo writes (see TaskTitles).
  bool ids_in_lower_case = true;
};

// The tasks whose id lies in `range`, with their tags, as list_tasks reads them.
Result<TaskScan> scan_tasks(Store& store, const TaskKeyRange& range);

// The ids at each even share of the scanned tasks in key order (`parts` - 1 of them, fewer when there are fewer
// tasks), as bounds for task_key_ranges: ranges that share the same list out evenly. Ids that Tesmo wrote are
// stored as these texts; any other stored form still gives correct ranges, only less even ones.
std::vector<std::string> even_task_bounds(const std::vector<TaskScan>& scans, std::size_t parts);

// Joins the scans of ranges given in key order (together covering every id) into exactly what list_tasks
// answers: the same order (sort_order, then created_at newest first, then id text) and the same error (of
// several malformed rows, the one that comes first in list order decides).
Result<std::vector<Task>> order_tasks(std::vector<TaskScan> scans);

}  // namespace tesmo_core::store
