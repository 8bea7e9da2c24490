#pragma once
// The main-thread port on the GLib main context of the GTK loop: one FIFO queue drained by one idle source, so
// tasks run in the order they were posted. Built on the main thread; close() refuses later posts (the loop ended).

#include <deque>
#include <mutex>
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
  void close();

 private:
  static int drain(void* self);
  std::thread::id main_id_;
  std::mutex mutex_;
  std::deque<Task> queue_;
  unsigned source_ = 0;  // the pending idle source, 0 when none
  bool closed_ = false;
};

}  // namespace tesmo::linux_platform
