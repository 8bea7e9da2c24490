#pragma once
// The soft completion chime: the sound theme's "complete" event through libcanberra, played from a worker
// thread so that connecting to the sound server never holds up the caller. Silent when there is no sound server
// or no theme sound.

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ports/chime.hpp"

namespace tesmo::linux_platform {

class CanberraChime final : public Chime {
 public:
  CanberraChime();
  ~CanberraChime() override;
  CanberraChime(const CanberraChime&) = delete;
  CanberraChime& operator=(const CanberraChime&) = delete;

  void play() override;

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable changed_;
  unsigned pending_ = 0;
  bool stopping_ = false;
  std::thread worker_;
};

}  // namespace tesmo::linux_platform
