#pragma once
// The soft completion sound. Silent when no sound output exists.

namespace tesmo {

class Chime {
 public:
  virtual ~Chime() = default;
  virtual void play() = 0;
};

}  // namespace tesmo
