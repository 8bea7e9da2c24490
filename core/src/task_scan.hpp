#pragma once
// The task list as walked along the tasks table's key, before it is put in list order: what list_tasks and
// TaskListRead read. Also the door for the core's tests of the walk and its ordering.

#include <optional>
#include <string>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

// The task list as walked by scan_tasks, not yet in list order; order_tasks orders it.
struct TaskScan {
  // A malformed row: its stored sort keys (read whatever else in the row is wrong), its position in `tasks`
  // and what is wrong with it.
  struct Failure {
    std::int64_t sort_order = 0;
    std::int64_t created_at = 0;
    std::size_t position = 0;
    Error error;  // no default: a failure always says what went wrong
  };
  // Every task in id order, its sort keys in sort_order and created_at. A malformed row keeps its place here,
  // filled only as far as it could be read.
  std::vector<Task> tasks;
  // Of the malformed rows, the one that comes first in list order.
  std::optional<Failure> failure;
  // Whether every id is stored in lower case, the form Tesmo writes (see TaskTitles).
  bool ids_in_lower_case = true;
};

// Every task with its tags, as list_tasks reads them.
Result<TaskScan> scan_tasks(Store& store);

// The scan in exactly the order list_tasks answers (sort_order, then created_at newest first, then id text),
// or its error (of several malformed rows, the one that comes first in list order decides).
Result<std::vector<Task>> order_tasks(TaskScan scan);

}  // namespace tesmo_core::store
