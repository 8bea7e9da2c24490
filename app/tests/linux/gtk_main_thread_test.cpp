// The main-thread port on the GLib main context: delayed posts as timeout sources, iterated here without a
// display (the port needs GLib's loop only).
#include "linux/gtk_main_thread.hpp"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tesmo {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Iterates the default context until `done` or the limit passes.
template <class Done>
void iterate_until(Done done, std::chrono::milliseconds limit = 5s) {
  const auto end = Clock::now() + limit;
  while (!done() && Clock::now() < end) {
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
  }
}

TEST(GtkMainThread, ADelayedTaskRunsOnTheLoopOnlyOnceItsDelayPassed) {
  linux_platform::GtkMainThread main;
  std::vector<std::string> order;
  std::optional<Clock::duration> waited;
  const auto posted = Clock::now();
  std::thread([&] {
    EXPECT_TRUE(main.post_after(80ms, [&] {
      EXPECT_TRUE(main.is_main_thread());
      waited = Clock::now() - posted;
      order.push_back("late");
    }));
  }).join();
  EXPECT_TRUE(main.post_after(0ms, [&] { order.push_back("due at once"); }));
  EXPECT_TRUE(main.post([&] { order.push_back("posted"); }));
  iterate_until([&] { return order.size() == 3; });
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "due at once", "late"}));
  ASSERT_TRUE(waited.has_value());
  EXPECT_GE(*waited, 80ms);
}

TEST(GtkMainThread, ClosingDropsPendingDelayedTasksAndDestroyingRemovesTheirTimers) {
  int ran = 0;
  {
    linux_platform::GtkMainThread main;
    EXPECT_TRUE(main.post_after(10ms, [&] { ++ran; }));
    main.close();
    EXPECT_FALSE(main.post_after(0ms, [&] { ++ran; }));
    std::this_thread::sleep_for(20ms);
    iterate_until([] { return false; }, 50ms);
    EXPECT_EQ(ran, 0);
  }
  {
    // A timer still pending when the port goes must never fire into it.
    linux_platform::GtkMainThread main;
    EXPECT_TRUE(main.post_after(10ms, [&] { ++ran; }));
  }
  std::this_thread::sleep_for(20ms);
  iterate_until([] { return false; }, 50ms);
  EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace tesmo
