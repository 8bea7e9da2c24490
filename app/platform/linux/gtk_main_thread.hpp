#pragma once
// The main-thread port on the GLib main context of the GTK loop: one FIFO queue drained by one idle source, so
// tasks run in the order they were posted. A delayed post is a timeout source that hands its task to that queue
// when it fires. Built on the main thread; close() refuses later posts (the loop ended) and drops what the
// pending timeouts would still hand over.

#include <deque>
#include <mutex>
#include <unordered_set>
#include <thread>

#include "ports/main_thread.hpp"

namespace tesmo::linux_platform {

class GtkMainThread final : public MainThread {
 public:
  GtkMainThread();
  ~GtkMainThread() override;
  GtkMainThread(const GtkMainThread&) = delete;
  GtkMainThread& operator=(const GtkMainThread&) = delete;

  bool is_main_thread() const override;
  bool post(Task task) override;
  bool post_after(std::chrono::milliseconds delay, Task task) override;
  void close();

 private:
  struct Timer;
  static int drain(void* self);
  static int fire(void* timer);
  std::thread::id main_id_;
  std::mutex mutex_;
  std::deque<Task> queue_;
  unsigned source_ = 0;  // the pending idle source, 0 when none
  std::unordered_set<unsigned> timers_;  // the timeout sources not fired yet, removed with this object
  bool closed_ = false;
};

}  // namespace tesmo::linux_platform
