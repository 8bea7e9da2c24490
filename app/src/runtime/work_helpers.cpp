#include "runtime/work_helpers.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <vector>

namespace tesmo {
namespace {

// What the caller and its helpers share. A helper holds it by a shared pointer, since it may start after the
// call has returned; `part` is read only by a thread that took a part, which the caller then waits for.
struct Shared {
  const std::function<void(std::size_t)>* part = nullptr;
  std::size_t parts = 0;
  std::atomic<std::size_t> next{0};
  std::vector<std::exception_ptr> errors;  // by part, each written by the thread that ran it
  std::mutex mutex;
  std::condition_variable all_done;
  std::size_t done = 0;
};

void take_parts(Shared& shared) {
  for (std::size_t i = shared.next.fetch_add(1); i < shared.parts; i = shared.next.fetch_add(1)) {
    try {
      (*shared.part)(i);
    } catch (...) {
      shared.errors[i] = std::current_exception();
    }
    std::lock_guard lock(shared.mutex);
    if (++shared.done == shared.parts) shared.all_done.notify_all();
  }
}

}  // namespace

void run_parts(std::size_t parts, const std::function<void(std::size_t)>& part, const WorkHelpers& helpers,
               std::size_t wanted) {
  if (parts == 0) return;
  auto shared = std::make_shared<Shared>();
  shared->part = &part;
  shared->parts = parts;
  shared->errors.resize(parts);
  const std::size_t asked = helpers.spawn ? std::min({wanted, helpers.count, parts - 1}) : 0;
  for (std::size_t i = 0; i < asked; ++i) {
    if (!helpers.spawn([shared] { take_parts(*shared); })) break;
  }
  take_parts(*shared);
  {
    std::unique_lock lock(shared->mutex);
    shared->all_done.wait(lock, [&] { return shared->done == shared->parts; });
  }
  for (const auto& error : shared->errors) {
    if (error) std::rethrow_exception(error);
  }
}

}  // namespace tesmo
