#include "linux/gtk_main_thread.hpp"

#include <glib.h>

namespace tesmo::linux_platform {

GtkMainThread::GtkMainThread() : main_id_(std::this_thread::get_id()) {}

GtkMainThread::~GtkMainThread() {
  close();
  std::lock_guard lock(mutex_);
  if (source_ != 0) g_source_remove(source_);
}

bool GtkMainThread::is_main_thread() const { return std::this_thread::get_id() == main_id_; }

bool GtkMainThread::post(Task task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(task));
  if (source_ == 0) source_ = g_idle_add_full(G_PRIORITY_DEFAULT, &GtkMainThread::drain, this, nullptr);
  return true;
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
