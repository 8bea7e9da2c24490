#pragma once
// Whether the person's graphical login session is the one in front of them and unlocked: screen time is only
// sampled while it is. Callable from any thread (the screen sampler asks while it holds the AppCore lock).

namespace tesmo {

class GraphicsSession {
 public:
  virtual ~GraphicsSession() = default;
  // False while the session is in the background (another user's session is shown) or its screen is locked.
  virtual bool usable() = 0;
};

}  // namespace tesmo
