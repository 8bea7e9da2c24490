#pragma once
// A main thread that tests pump by hand. The thread that built it counts as the main thread (or the one named
// by claim_main_thread); posted tasks wait in FIFO order until the test calls run_pending or run_one.
// Delayed posts wait on the fake's own virtual time, which stands still until the test moves it with
// advance(): nothing depends on how fast the machine runs the test.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "ports/main_thread.hpp"

namespace tesmo::fake {

class FakeMainThread final : public MainThread {
 public:
  FakeMainThread();

  bool is_main_thread() const override;
  bool post(Task task) override;
  bool post_after(std::chrono::milliseconds delay, Task task) override;

  // Makes the calling thread the main thread.
  void claim_main_thread();
  // Refuses every later post, as a loop that has ended does.
  void close();
  // Runs the oldest queued task; false when none was waiting.
  bool run_one();
  // Runs queued tasks (also those they post) until the queue is empty; returns how many ran.
  std::size_t run_pending();
  std::size_t pending() const;
  std::size_t posted_total() const;
  // Lets `by` pass on the virtual clock as a running loop would: first the queued tasks run, then each delayed
  // task as its time comes (in order of that time, ties in posting order) followed by what the tasks before it
  // queued, also delayed tasks they post that fall due within `by`. Returns how many tasks ran. After a close
  // the due delayed tasks are dropped instead.
  std::size_t advance(std::chrono::milliseconds by);
  // The virtual time passed since the fake was built.
  std::chrono::milliseconds now() const;
  // The delayed tasks not yet due, and the wait until the earliest of them (absent when none).
  std::size_t delayed() const;
  std::optional<std::chrono::milliseconds> next_delay() const;
  // Runs on the waiting thread whenever a post_and_wait is about to wait.
  void set_wait_check(std::function<void()> check);

 protected:
  void before_wait() override;

 private:
  mutable std::mutex mutex_;
  struct Delayed {
    std::chrono::milliseconds due;
    std::uint64_t order;
    Task task;
  };
  // Moves the earliest delayed task due by `until` into the queue and the clock to its time; false when none.
  bool release_due(std::chrono::milliseconds until);

  std::deque<Task> queue_;
  std::vector<Delayed> delayed_;
  std::chrono::milliseconds now_{0};
  std::uint64_t delayed_posts_ = 0;
  std::thread::id main_id_;
  bool closed_ = false;
  std::size_t posted_total_ = 0;
  std::function<void()> wait_check_;
};

}  // namespace tesmo::fake
