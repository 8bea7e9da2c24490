// The idle time from the X screen saver extension, under a real X server (Xvfb has the extension).
#include "linux/xss_idle_time.hpp"

#include <gtest/gtest.h>

namespace tesmo::linux_platform {
namespace {

TEST(XssIdleTime, AnswersTheSecondsSinceTheLastInputOfTheDisplay) {
  XssIdleTime idle;
  auto first = idle.seconds_since_input();
  ASSERT_TRUE(first.has_value()) << "Xvfb offers the screen saver extension";
  EXPECT_GE(*first, 0.0);
  auto second = idle.seconds_since_input();
  ASSERT_TRUE(second.has_value());
  EXPECT_GE(*second, *first) << "no input came in between";
}

}  // namespace
}  // namespace tesmo::linux_platform
