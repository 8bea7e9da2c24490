#include "fake/fake_main_thread.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>
#include <thread>

namespace tesmo {
namespace {

using namespace std::chrono_literals;

TEST(MainThread, PostedTasksRunInOrderOnlyWhenPumped) {
  fake::FakeMainThread main;
  std::vector<int> order;
  main.post([&] { order.push_back(1); });
  main.post([&] {
    order.push_back(2);
    main.post([&] { order.push_back(4); });
  });
  main.post([&] { order.push_back(3); });
  EXPECT_TRUE(order.empty());
  EXPECT_EQ(main.run_pending(), 4u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(MainThread, RunOrPostRunsAtOnceOnTheMainThreadAndQueuesElsewhere) {
  fake::FakeMainThread main;
  int ran = 0;
  EXPECT_TRUE(main.run_or_post([&] { ++ran; }));
  EXPECT_EQ(ran, 1);
  std::thread([&] { EXPECT_TRUE(main.run_or_post([&] { ++ran; })); }).join();
  EXPECT_EQ(ran, 1);
  main.run_pending();
  EXPECT_EQ(ran, 2);
}

TEST(MainThread, PostAndWaitReturnsTheResultWhileTheMainThreadPumps) {
  fake::FakeMainThread main;
  std::atomic<bool> done{false};
  std::expected<int, MainThreadError> result = std::unexpected(MainThreadError::closed);
  std::thread worker([&] {
    result = main.post_and_wait([] { return 42; }, 5s);
    done = true;
  });
  while (!done) {
    main.run_pending();
    std::this_thread::sleep_for(1ms);
  }
  worker.join();
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, 42);
}

TEST(MainThread, PostAndWaitTimesOutAndALateRunIsHarmless) {
  fake::FakeMainThread main;
  int ran = 0;
  std::expected<std::monostate, MainThreadError> result;
  std::thread([&] { result = main.post_and_wait([&] { ++ran; }, 20ms); }).join();
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), MainThreadError::timed_out);
  // The task still sits in the queue; running it after the waiter gave up must not touch freed state.
  EXPECT_EQ(main.run_pending(), 1u);
  EXPECT_EQ(ran, 1);
}

TEST(MainThread, PostAndWaitOnTheMainThreadRunsInlineAndAClosedLoopRefuses) {
  fake::FakeMainThread main;
  auto inline_result = main.post_and_wait([] { return 7; }, 1ms);
  ASSERT_TRUE(inline_result.has_value());
  EXPECT_EQ(*inline_result, 7);
  main.close();
  std::expected<int, MainThreadError> refused = 0;
  std::thread([&] { refused = main.post_and_wait([] { return 1; }, 1s); }).join();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), MainThreadError::closed);
}

TEST(MainThread, DelayedTasksWaitForTheVirtualTimeInDueOrder) {
  fake::FakeMainThread main;
  std::vector<std::string> order;
  main.post_after(600ms, [&] { order.push_back("b 600"); });
  main.post_after(300ms, [&] {
    order.push_back("a 300");
    // Posted from a delayed task: runs within the same advance once its own time comes.
    main.post_after(200ms, [&] { order.push_back("c 500"); });
    main.post([&] { order.push_back("queued by a"); });
  });
  main.post_after(600ms, [&] { order.push_back("d 600"); });
  main.post_after(-5ms, [&] { order.push_back("now"); });
  main.post([&] { order.push_back("queued"); });
  EXPECT_EQ(main.delayed(), 4u);
  EXPECT_EQ(main.next_delay(), 0ms);
  EXPECT_EQ(main.run_pending(), 1u) << "pumping the queue lets no time pass";
  EXPECT_EQ(order, (std::vector<std::string>{"queued"}));

  order.clear();
  EXPECT_EQ(main.advance(299ms), 1u);
  EXPECT_EQ(order, (std::vector<std::string>{"now"}));
  EXPECT_EQ(main.next_delay(), 1ms);
  EXPECT_EQ(main.advance(1ms), 2u);
  EXPECT_EQ(main.advance(300ms), 3u);
  EXPECT_EQ(order, (std::vector<std::string>{"now", "a 300", "queued by a", "c 500", "b 600", "d 600"}));
  EXPECT_EQ(main.now(), 600ms);
  EXPECT_EQ(main.delayed(), 0u);
  EXPECT_EQ(main.next_delay(), std::nullopt);
}

TEST(MainThread, DelayedTasksFromOtherThreadsAndAClosedLoop) {
  fake::FakeMainThread main;
  int ran = 0;
  std::thread([&] { EXPECT_TRUE(main.post_after(10ms, [&] { ++ran; })); }).join();
  main.post_after(20ms, [&] { ++ran; });
  EXPECT_EQ(main.advance(10ms), 1u);
  EXPECT_EQ(ran, 1);
  // What falls due after the loop closed is dropped, and nothing new is taken.
  main.close();
  EXPECT_FALSE(main.post_after(1ms, [&] { ++ran; }));
  EXPECT_EQ(main.advance(1s), 0u);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(main.delayed(), 0u);
}

}  // namespace
}  // namespace tesmo
