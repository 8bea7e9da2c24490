#include "linux/canberra_chime.hpp"

#include <canberra.h>

#include "runtime/thread_name.hpp"

namespace tesmo::linux_platform {

CanberraChime::CanberraChime() {
  worker_ = std::thread([this] { run(); });
}

CanberraChime::~CanberraChime() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void CanberraChime::play() {
  {
    std::lock_guard lock(mutex_);
    // Chimes asked for while one is being started collapse into one.
    pending_ = 1;
  }
  changed_.notify_all();
}

void CanberraChime::run() {
  set_current_thread_name("tesmo-chime");
  ca_context* context = nullptr;
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [&] { return stopping_ || pending_ > 0; });
    if (pending_ == 0) break;  // stopping, nothing left to play
    pending_ = 0;
    lock.unlock();
    if (context == nullptr && ca_context_create(&context) != CA_SUCCESS) context = nullptr;
    if (context != nullptr) {
      // Errors (no sound server, no such sound) mean silence.
      (void)ca_context_play(context, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION, "Focus complete",
                            nullptr);
    }
    lock.lock();
  }
  lock.unlock();
  if (context != nullptr) ca_context_destroy(context);
}

}  // namespace tesmo::linux_platform
