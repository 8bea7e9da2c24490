// The chime without a sound server: playing is silent, never blocks the caller and shuts down cleanly.
#include <gtest/gtest.h>

#include "linux/canberra_chime.hpp"

namespace tesmo::linux_platform {
namespace {

TEST(CanberraChime, PlayingWithoutASoundServerIsSilentAndEndsCleanly) {
  // The worker plays what was asked for before it stops, so the sound library is really called here.
  CanberraChime chime;
  for (int i = 0; i < 3; ++i) chime.play();
}

}  // namespace
}  // namespace tesmo::linux_platform
