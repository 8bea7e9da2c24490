#pragma once
// A thread that has nothing to do until something happens waits on a WakeSignal instead of beating: whoever
// makes the change calls notify() (from any thread, without any lock of the waiter's), and the waiter wakes once
// for everything that happened since it last looked. The generation only grows, so a notify that comes between
// the waiter's last look and its wait is never missed.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace tesmo {

class WakeSignal {
 public:
  std::uint64_t generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
  }

  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++generation_;
    }
    changed_.notify_all();
  }

  // Returns once the generation differs from `seen` or `limit` has passed, with the generation then.
  std::uint64_t wait(std::uint64_t seen, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return generation_ != seen; });
    return generation_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::uint64_t generation_ = 0;
};

}  // namespace tesmo
