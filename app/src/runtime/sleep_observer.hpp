#pragma once
// Sleep and wake of the machine. The observers only record a trace line, move the shared wake word and raise
// two flags that background threads pick up at their next beat; going to sleep also hands the closing of the
// Rest Space window to the main thread. They take no lock and never touch AppCore.
//
// The wake word: its two lowest bits are the last state seen (0 none yet, 1 asleep, 2 awake) and every change of
// state adds 4 to the whole word, so word >> 2 counts the transitions (the wake generation). A notification that
// repeats the recorded state leaves the word unchanged. So: 0, then 5 after a sleep, 10 after the wake, 13 after
// the next sleep.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "ports/main_thread.hpp"
#include "ports/sleep_source.hpp"

namespace tesmo::sleep_observer {

inline constexpr std::uint64_t kStateNone = 0;
inline constexpr std::uint64_t kStateAsleep = 1;
inline constexpr std::uint64_t kStateAwake = 2;

// Moves the word to `state` by compare-and-swap; no change when the word already records that state. True when
// this call made the change.
bool mark_wake_word(std::atomic<std::uint64_t>& word, std::uint64_t state);

// The generation a clock sample reads: the word's counter part.
inline std::uint64_t wake_generation(std::uint64_t word) { return word >> 2; }

struct SleepWakeTargets {
  std::shared_ptr<std::atomic<std::uint64_t>> wake_word;
  // Both notifications raise it; the gentle wellness thread swaps it back and resets its counting.
  std::shared_ptr<std::atomic<bool>> sleep_wake_seen;
  // Sleep raises it; the focus ticker swaps it back and finishes a running Rest Space as "sleep".
  std::shared_ptr<std::atomic<bool>> rest_sleep;
  // Closes the Rest Space window; runs on the main thread.
  std::function<void()> close_rest_window;
};

// What the observers do, callable directly (the Linux source and the tests call these).
void on_will_sleep(MainThread& main_thread, const SleepWakeTargets& targets);
void on_did_wake(const SleepWakeTargets& targets);

// Installs both observers on the sleep source, once, for the life of the process. A source that cannot start is
// not a failure of the program: the timers then learn of sleep from the clocks alone.
void register_sleep_wake_observers(SleepSource& source, MainThread& main_thread, SleepWakeTargets targets);

}  // namespace tesmo::sleep_observer
