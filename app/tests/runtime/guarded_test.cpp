#include "runtime/guarded.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace tesmo {
namespace {

TEST(Guarded, AnExceptionEscapingAHeldGuardPoisonsEveryLaterLock) {
  Guarded<int> value(1);
  {
    auto g = value.lock();
    ASSERT_TRUE(g.has_value());
    **g = 2;
  }
  EXPECT_FALSE(value.poisoned());
  try {
    auto g = value.lock();
    **g = 3;
    throw std::runtime_error("holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(value.poisoned());
  auto again = value.lock();
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error(), LockError::poisoned);
  auto tried = value.try_lock();
  ASSERT_FALSE(tried.has_value());
  EXPECT_EQ(tried.error(), LockError::poisoned);
}

TEST(Guarded, AGuardTakenDuringUnwindingButReleasedNormallyDoesNotPoison) {
  Guarded<int> value(0);
  struct Cleanup {
    Guarded<int>& v;
    ~Cleanup() {
      auto g = v.lock();  // taken and released while another exception unwinds
      if (g) **g = 7;
    }
  };
  try {
    Cleanup c{value};
    throw std::runtime_error("unrelated");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(value.poisoned());
}

TEST(Guarded, TryLockDoesNotWaitForAnotherHolder) {
  Guarded<int> value(0);
  auto held = value.lock();
  ASSERT_TRUE(held.has_value());
  std::thread other([&] {
    auto tried = value.try_lock();
    ASSERT_FALSE(tried.has_value());
    EXPECT_EQ(tried.error(), LockError::would_block);
  });
  other.join();
  held->unlock();
  EXPECT_TRUE(value.try_lock().has_value());
}

}  // namespace
}  // namespace tesmo

namespace tesmo {
namespace {

TEST(Guarded, KnowsWhetherTheCallingThreadHoldsIt) {
  Guarded<int> value(0);
  EXPECT_FALSE(value.held_by_current_thread());
  auto g = value.lock();
  EXPECT_TRUE(value.held_by_current_thread());
  std::thread([&] { EXPECT_FALSE(value.held_by_current_thread()); }).join();
  g->unlock();
  EXPECT_FALSE(value.held_by_current_thread());
}

}  // namespace
}  // namespace tesmo
