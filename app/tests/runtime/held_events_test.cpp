#include "runtime/held_events.hpp"

#include <gtest/gtest.h>

namespace tesmo {
namespace {

TEST(HeldEvents, OnlyTheTicksThatCarryTheWholeValueAreHeld) {
  for (const char* tick : {"tesmo://timer-tick", "tesmo://pomodoro-tick", "tesmo://screen-tick", "tesmo://rest-tick"}) {
    EXPECT_TRUE(is_latest_value_event(tick)) << tick;
  }
  // Each of these means something on its own (a change to read again, a notice, a press): never folded.
  for (const char* other : {"tesmo://state-changed", "tesmo://completion-notice", "tesmo://island-dismiss",
                            "tesmo://island-pointer", "tesmo://clipboard-changed", "tesmo://timer-tick-x", ""}) {
    EXPECT_FALSE(is_latest_value_event(other)) << other;
  }
}

TEST(HeldEvents, AWindowGetsTheLatestOfEachEventOnceInFirstHeldOrder) {
  HeldEvents held;
  EXPECT_TRUE(held.empty());
  held.hold("main", "tesmo://timer-tick", std::nullopt, R"({"elapsedSec":1})");
  held.hold("island", "tesmo://timer-tick", std::nullopt, R"({"elapsedSec":1})");
  held.hold("main", "tesmo://pomodoro-tick", std::nullopt, R"({"status":"running"})");
  held.hold("main", "tesmo://timer-tick", std::nullopt, R"({"elapsedSec":2})");
  held.hold("island", "tesmo://rest-tick", std::string_view("rest-space"), "{}");

  auto main = held.take("main");
  ASSERT_EQ(main.size(), 2u);
  EXPECT_EQ(main[0].name, "tesmo://timer-tick");
  EXPECT_EQ(main[0].payload, R"({"elapsedSec":2})");
  EXPECT_EQ(main[0].addressed_to, std::nullopt);
  EXPECT_EQ(main[1].name, "tesmo://pomodoro-tick");
  EXPECT_TRUE(held.take("main").empty()) << "handed over once";

  auto island = held.take("island");
  ASSERT_EQ(island.size(), 2u);
  EXPECT_EQ(island[0].payload, R"({"elapsedSec":1})") << "another window's ticks are its own";
  EXPECT_EQ(island[1].addressed_to, std::optional<std::string>("rest-space"));
  EXPECT_TRUE(held.empty());
  EXPECT_TRUE(held.take("panel").empty());
}

}  // namespace
}  // namespace tesmo
