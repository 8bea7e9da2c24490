#include "runtime/sleep_observer.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake/fake_main_thread.hpp"
#include "fake/fake_sleep_source.hpp"

namespace tesmo::sleep_observer {
namespace {

struct Observed {
  fake::FakeMainThread main;
  fake::FakeSleepSource source;
  SleepWakeTargets targets{std::make_shared<std::atomic<std::uint64_t>>(0),
                           std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false),
                           nullptr};
  int rest_window_closes = 0;

  Observed() {
    targets.close_rest_window = [this] { ++rest_window_closes; };
    register_sleep_wake_observers(source, main, targets);
  }
  std::uint64_t word() const { return targets.wake_word->load(); }
};

TEST(SleepObserver, SleepThenWakeMovesTheWordAndRaisesTheFlags) {
  Observed o;
  ASSERT_TRUE(o.source.started());
  o.source.fire_will_sleep();
  EXPECT_EQ(o.word(), 5u);
  EXPECT_TRUE(o.targets.sleep_wake_seen->load());
  EXPECT_TRUE(o.targets.rest_sleep->load());
  o.targets.sleep_wake_seen->store(false);
  o.targets.rest_sleep->store(false);
  o.source.fire_did_wake();
  EXPECT_EQ(o.word(), 10u);
  EXPECT_EQ(wake_generation(o.word()), 2u);
  EXPECT_TRUE(o.targets.sleep_wake_seen->load());
  EXPECT_FALSE(o.targets.rest_sleep->load()) << "only sleep raises the rest-sleep flag";
  o.source.fire_will_sleep();
  EXPECT_EQ(o.word(), 13u);
}

TEST(SleepObserver, ARepeatedSleepChangesTheWordOnceButClosesTheRestWindowAgain) {
  Observed o;
  o.source.fire_will_sleep();  // on the main thread: the close runs at once
  o.source.fire_will_sleep();
  EXPECT_EQ(o.word(), 5u);
  EXPECT_EQ(o.rest_window_closes, 2);
}

TEST(SleepObserver, AWakeWithoutSleepGoesStraightToAwake) {
  Observed o;
  o.source.fire_did_wake();
  EXPECT_EQ(o.word(), 6u);
  EXPECT_EQ(o.rest_window_closes, 0);
}

TEST(SleepObserver, ASleepSeenOffTheMainThreadPostsTheWindowCloseWithoutWaiting) {
  Observed o;
  std::thread([&] { o.source.fire_will_sleep(); }).join();
  EXPECT_EQ(o.rest_window_closes, 0);
  EXPECT_EQ(o.main.pending(), 1u);
  o.main.run_pending();
  EXPECT_EQ(o.rest_window_closes, 1);
}

TEST(SleepObserver, ConcurrentNotificationsNeverLoseATransition) {
  std::atomic<std::uint64_t> word{0};
  std::atomic<std::uint64_t> changes{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 1000; ++i) {
        if (mark_wake_word(word, (i + t) % 2 == 0 ? kStateAsleep : kStateAwake)) ++changes;
      }
    });
  }
  for (auto& th : threads) th.join();
  std::uint64_t w = word.load();
  EXPECT_TRUE((w & 3u) == kStateAsleep || (w & 3u) == kStateAwake);
  EXPECT_EQ(wake_generation(w), changes.load()) << "each change added exactly 4";
}

}  // namespace
}  // namespace tesmo::sleep_observer
