#include <gtest/gtest.h>

#include "screen/screen_sampler.hpp"
#include "screen_harness.hpp"

namespace tesmo {
namespace {

using testing::kScreenTrayRedraw;
using Names = std::vector<std::string>;

class Sampler : public ::testing::Test {
 protected:
  Sampler() : sampler(s.h.state(), s.h.ports()) {}
  testing::ScreenHarness s;
  ScreenSampler sampler;
};

TEST_F(Sampler, OffTakesNoLockAndSendsNothingAndOnSamplesAtTheNextBeat) {
  s.store();
  EXPECT_FALSE(sampler.beat());
  EXPECT_EQ(s.h.fakes.frontmost.asked(), 0);
  s.h.with_core([](AppCore& core) {
    core.screen_tracker.set_enabled(true);
    core.screen_tracking_flag->store(true);
  });
  // The first productive beat emits even though nothing was stored.
  EXPECT_TRUE(sampler.beat());
  EXPECT_EQ(s.h.fakes.events.names(), Names{"tesmo://screen-tick"});
  auto tick = nlohmann::ordered_json::parse(s.h.fakes.events.events()[0].payload_json);
  EXPECT_EQ(tick["stage"], "active");
  EXPECT_EQ(tick["scope"], "today");
}

TEST_F(Sampler, StoredSlicesTickEveryBeatOtherwiseEveryTenSecondsAndTheTrayGoesFirst) {
  s.h.with_core([](AppCore& core) {
    (void)core.ensure_open();
    core.screen_tracker.set_enabled(true);
    core.screen_tracking_flag->store(true);
    core.tray_show_current_app = true;
  });
  EXPECT_TRUE(sampler.beat());
  s.advance(2);
  EXPECT_TRUE(sampler.beat()) << "a slice was stored";
  EXPECT_EQ(s.h.fakes.events.names(),
            (Names{kScreenTrayRedraw, "tesmo://screen-tick", kScreenTrayRedraw, "tesmo://screen-tick"}));
  // A privacy pause stores nothing: a tick only once ten seconds have passed.
  s.h.with_core([&](AppCore& core) { core.screen_tracker.pause_for_minutes(10, 0, 0); });
  s.h.fakes.events.clear();
  int ticks = 0;
  for (int i = 0; i < 5; ++i) {
    s.advance(2);
    ticks += sampler.beat() ? 1 : 0;
  }
  EXPECT_EQ(ticks, 1);
  auto tick = nlohmann::ordered_json::parse(s.h.fakes.events.events().back().payload_json);
  EXPECT_EQ(tick["stage"], "privacy_paused");
}

TEST_F(Sampler, AClosedStoreSkipsTheBeatAndTheThreadRecoversWhenItOpens) {
  s.h.with_core([](AppCore& core) {
    core.screen_tracker.set_enabled(true);
    core.screen_tracking_flag->store(true);
  });
  EXPECT_FALSE(sampler.beat()) << "the store was never opened";
  EXPECT_TRUE(s.h.fakes.events.names().empty());
  // The open restores the stored switch (on), as a later start would.
  s.h.with_core([](AppCore& core) { (void)core.ensure_open(); });
  ASSERT_TRUE(s.store().set_metadata("screen_tracking_enabled", "1").has_value());
  s.h.with_core([](AppCore& core) {
    core.screen_tracker.set_enabled(true);
    core.screen_tracking_flag->store(true);
  });
  EXPECT_TRUE(sampler.beat());
}

}  // namespace
}  // namespace tesmo
