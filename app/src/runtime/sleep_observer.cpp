#include "runtime/sleep_observer.hpp"

#include "runtime/local_trace.hpp"

namespace tesmo::sleep_observer {

bool mark_wake_word(std::atomic<std::uint64_t>& word, std::uint64_t state) {
  std::uint64_t current = word.load(std::memory_order_acquire);
  while ((current & 3u) != state) {
    std::uint64_t next = (current & ~std::uint64_t{3}) + 4 + state;
    if (word.compare_exchange_weak(current, next, std::memory_order_seq_cst)) return true;
  }
  return false;
}

void on_will_sleep(MainThread& main_thread, const SleepWakeTargets& targets) {
  local_trace::event("system_sleep");
  if (targets.wake_word) mark_wake_word(*targets.wake_word, kStateAsleep);
  if (targets.sleep_wake_seen) targets.sleep_wake_seen->store(true, std::memory_order_relaxed);
  if (targets.rest_sleep) targets.rest_sleep->store(true, std::memory_order_release);
  if (targets.close_rest_window) {
    // A refused post is dropped: the focus ticker still finishes the rest at its next beat.
    (void)main_thread.run_or_post(targets.close_rest_window);
  }
}

void on_did_wake(const SleepWakeTargets& targets) {
  local_trace::event("system_wake");
  if (targets.wake_word) mark_wake_word(*targets.wake_word, kStateAwake);
  if (targets.sleep_wake_seen) targets.sleep_wake_seen->store(true, std::memory_order_relaxed);
}

void register_sleep_wake_observers(SleepSource& source, MainThread& main_thread, SleepWakeTargets targets) {
  auto shared = std::make_shared<SleepWakeTargets>(std::move(targets));
  SleepHandlers handlers;
  handlers.will_sleep = [&main_thread, shared] { on_will_sleep(main_thread, *shared); };
  handlers.did_wake = [shared] { on_did_wake(*shared); };
  (void)source.start(std::move(handlers));
}

}  // namespace tesmo::sleep_observer
