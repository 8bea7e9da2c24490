#include "linux/gtk_main_thread.hpp"

#include <glib.h>

#include <limits>

namespace tesmo::linux_platform {

struct GtkMainThread::Timer {
  GtkMainThread* owner;
  Task task;
  unsigned id = 0;
};

GtkMainThread::GtkMainThread() : main_id_(std::this_thread::get_id()) {}

GtkMainThread::~GtkMainThread() {
  close();
  std::lock_guard lock(mutex_);
  if (source_ != 0) g_source_remove(source_);
  // Removing a timeout frees its Timer (the destroy notify); none may fire into a gone object.
  for (unsigned id : timers_) g_source_remove(id);
}

bool GtkMainThread::is_main_thread() const { return std::this_thread::get_id() == main_id_; }

bool GtkMainThread::post(Task task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(task));
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainThread::drain, this, nullptr);
  return true;
}

bool GtkMainThread::post_after(std::chrono::milliseconds delay, Task task) {
  const auto count = delay.count();
  const guint ms = count <= 0 ? 0
                   : count >= std::numeric_limits<guint>::max() ? std::numeric_limits<guint>::max()
                                                                 : static_cast<guint>(count);
  // The lock is held while the source is added so that a timeout firing at once on the main thread finds its
  // id already recorded.
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  auto* timer = new Timer{this, std::move(task)};
  timer->id = g_timeout_add_full(G_PRIORITY_DEFAULT, ms, &GtkMainThread::fire, timer,
                                 [](void* data) { delete static_cast<Timer*>(data); });
  timers_.insert(timer->id);
  return true;
}

int GtkMainThread::fire(void* data) {
  auto* timer = static_cast<Timer*>(data);
  GtkMainThread* self = timer->owner;
  {
    std::lock_guard lock(self->mutex_);
    self->timers_.erase(timer->id);
  }
  // Into the queue rather than run here: what was posted before it still runs first. A closed loop refuses it.
  (void)self->post(std::move(timer->task));
  return G_SOURCE_REMOVE;
}

void GtkMainThread::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  queue_.clear();
}

int GtkMainThread::drain(void* data) {
  auto* self = static_cast<GtkMainThread*>(data);
  // Take only what is queued now; tasks posted while these run get the next pass, after other sources.
  std::deque<Task> batch;
  {
    std::lock_guard lock(self->mutex_);
    batch.swap(self->queue_);
  }
  for (auto& task : batch) {
    if (task) task();
  }
  std::lock_guard lock(self->mutex_);
  if (self->queue_.empty() || self->closed_) {
    self->source_ = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace tesmo::linux_platform
