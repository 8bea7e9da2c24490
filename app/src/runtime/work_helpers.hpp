#pragma once
// Parts of one body's work shared with idle workers of the pool the body runs on. The calling thread takes parts
// itself as well, so the work never waits for a helper: a helper that starts only once every part is taken (the
// workers were all busy) finds nothing left and returns at once, without touching what the parts refer to.

#include <cstddef>
#include <functional>

namespace tesmo {

struct WorkHelpers {
  // Queues a task on another worker; false when it cannot (the pool is stopping). Empty: no helpers.
  std::function<bool(std::function<void()>)> spawn;
  // How many helpers a body may ask for at once.
  std::size_t count = 0;
};

// Runs part(0) ... part(parts - 1), each once, on this thread and on up to `wanted` helpers (at most
// helpers.count), and returns when all have run. Parts are taken in index order as threads come free, so the
// longest should come first. The first exception a part threw, by index, is thrown here once all have run.
void run_parts(std::size_t parts, const std::function<void(std::size_t)>& part, const WorkHelpers& helpers,
               std::size_t wanted);

}  // namespace tesmo
