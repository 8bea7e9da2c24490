#pragma once
// A main thread that tests pump by hand. The thread that built it counts as the main thread (or the one named
// by claim_main_thread); posted tasks wait in FIFO order until the test calls run_pending or run_one.

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "ports/main_thread.hpp"

namespace tesmo::fake {

class FakeMainThread final : public MainThread {
 public:
  FakeMainThread();

  bool is_main_thread() const override;
  bool post(Task task) override;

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
  // Runs on the waiting thread whenever a post_and_wait is about to wait.
  void set_wait_check(std::function<void()> check);

 protected:
  void before_wait() override;

 private:
  mutable std::mutex mutex_;
  std::deque<Task> queue_;
  std::thread::id main_id_;
  bool closed_ = false;
  std::size_t posted_total_ = 0;
  std::function<void()> wait_check_;
};

}  // namespace tesmo::fake
