#include "runtime/clock_reading.hpp"

#include <gtest/gtest.h>

#include "fake/fake_clocks.hpp"

namespace tesmo {
namespace {

TEST(SuspendedTime, FollowsSimulatedSuspendAndIgnoresAwakeTime) {
  fake::FakeClocks clocks;
  SuspendedTimeReader reader;
  EXPECT_EQ(reader.read(clocks), std::optional<std::uint64_t>(0));
  clocks.advance_ns(5'000'000'000);
  EXPECT_EQ(reader.read(clocks), std::optional<std::uint64_t>(0));
  clocks.suspend_ns(3'600'000'000'000);
  EXPECT_EQ(reader.read(clocks), std::optional<std::uint64_t>(3'600'000'000'000));
  clocks.advance_ns(1'000);
  EXPECT_EQ(reader.read(clocks), std::optional<std::uint64_t>(3'600'000'000'000));
}

TEST(SuspendedTime, UsesTheMidpointOfTheTwoReadsAndRefusesAWideOrBackwardWindow) {
  fake::FakeClocks clocks;
  SuspendedTimeReader reader;
  clocks.suspend_ns(10'000);
  clocks.set_read_gap_ticks(400'000);  // the reads are 0.4 ms apart: still usable
  // c was read 400'000 ticks after t0; the midpoint is 200'000 after t0.
  EXPECT_EQ(reader.read(clocks), std::optional<std::uint64_t>(10'000 + 200'000));
  clocks.set_read_gap_ticks(1'000'000);  // exactly 1 ms: not close enough
  EXPECT_EQ(reader.read(clocks), std::nullopt);
  clocks.set_read_gap_ticks(0);
  clocks.set_second_monotonic_read_backwards(5);
  EXPECT_EQ(reader.read(clocks), std::nullopt);
  EXPECT_TRUE(reader.read(clocks).has_value());
}

TEST(SuspendedTime, AnUnusableTimebaseIsReadOnceAndAlwaysGivesNoReading) {
  fake::FakeClocks clocks;
  clocks.set_timebase(Timebase{1, 0});
  SuspendedTimeReader reader;
  EXPECT_EQ(reader.read(clocks), std::nullopt);
  clocks.set_timebase(Timebase{1, 1});  // kept from the first use
  EXPECT_EQ(reader.read(clocks), std::nullopt);
  fake::FakeClocks none;
  none.set_timebase(std::nullopt);
  SuspendedTimeReader reader2;
  EXPECT_EQ(reader2.read(none), std::nullopt);
}

TEST(SuspendedTime, ScalesTicksWithoutOverflow) {
  EXPECT_EQ(ticks_to_ns(3, Timebase{125, 3}), std::optional<std::uint64_t>(125));
  // ticks × numerator exceeds 64 bits; the 128-bit product keeps the exact result.
  EXPECT_EQ(ticks_to_ns(std::uint64_t{1} << 62, Timebase{1000, 1000}),
            std::optional<std::uint64_t>(std::uint64_t{1} << 62));
  EXPECT_EQ(ticks_to_ns(10, Timebase{1, 0}), std::nullopt);
}

TEST(WallClock, WholeSecondsWithinTheStoreRange) {
  fake::FakeClocks clocks;
  struct Case {
    std::int64_t sec;
    std::uint32_t nsec;
    std::expected<std::int64_t, std::string> expected;
  };
  const Case cases[] = {
      {1'750'000'000, 999'999'999, 1'750'000'000},
      {0, 0, 0},
      {-1, 500'000'000, std::unexpected("system_clock_invalid")},
      {253402300799, 0, 253402300799},
      {253402300800, 0, std::unexpected("invalid:UTC timestamp")},
  };
  for (const auto& c : cases) {
    clocks.set_wall(c.sec, c.nsec);
    EXPECT_EQ(wall_seconds(clocks), c.expected) << c.sec;
  }
}

}  // namespace
}  // namespace tesmo
