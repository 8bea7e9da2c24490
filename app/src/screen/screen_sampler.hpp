#pragma once
// The "tesmo-screen-sampler" thread: every two seconds, while tracking is on, one sample of the frontmost
// application; when it stored something, or ten seconds have passed since the last status, today's status goes
// to every window ("tesmo://screen-tick") and the tray is redrawn when it shows the current application.
//
// The AppCore lock is held for the sample, the status and the tray snapshot; the tray and the event go out after
// it is released. A switched-off tracker costs one atomic load per beat.

#include <cstdint>
#include <memory>

#include "ports/platform.hpp"
#include "runtime/app_core.hpp"

namespace tesmo {

class ScreenSampler {
 public:
  // The shared state lives as long as the process; the sampler keeps AppCore and the flags alive itself.
  ScreenSampler(SharedState& state, Platform platform);

  // Sleeps two seconds, then one beat, until the shutdown flag is seen. Never throws.
  void run();
  // One beat's work (everything after the sleep); true when a status was emitted. Callable by tests.
  bool beat();

 private:
  std::uint64_t monotonic_ns();

  SharedState* state_;
  std::shared_ptr<Guarded<AppCore>> core_;
  SharedFlag shutdown_;
  SharedFlag tracking_;
  Platform platform_;
  std::uint64_t last_emit_ns_ = 0;
  bool emitted_once_ = false;
};

// Starts the thread (never joined); false when it could not be started.
bool start_screen_sampler(SharedState& state, Platform platform);

}  // namespace tesmo
