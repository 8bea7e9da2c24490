#include "runtime/events.hpp"

#include <gtest/gtest.h>

#include "fake/recording_event_sink.hpp"

namespace tesmo {
namespace {

TEST(Events, NamesAreTheSchemeThenKebabCase) {
  for (const char* ok : {"tesmo://state-changed", "tesmo://timer-tick", "tesmo://rest-tick", "tesmo://x2"}) {
    EXPECT_TRUE(is_valid_event_name(ok)) << ok;
  }
  for (const char* bad : {"tesmo://", "tesmo://State-Changed", "tesmo://state_changed", "tesmo://-tick",
                          "tesmo://tick-", "tesmo://a--b", "state-changed", "tesmo:/state", "tesmo://a b"}) {
    EXPECT_FALSE(is_valid_event_name(bad)) << bad;
  }
}

TEST(Events, TheThreeEmittersSendTheirNamesAndPayloadsToAllWindows) {
  fake::RecordingEventSink sink;
  notify_windows(sink);
  emit_timer_tick(sink, nullptr);
  nlohmann::ordered_json dto;
  dto["status"] = "running";
  dto["elapsedSec"] = 12;
  emit_pomodoro_tick(sink, dto);
  auto events = sink.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0], (fake::EmittedEvent{"", "tesmo://state-changed", "null"}));
  EXPECT_EQ(events[1], (fake::EmittedEvent{"", "tesmo://timer-tick", "null"}));
  EXPECT_EQ(events[2], (fake::EmittedEvent{"", "tesmo://pomodoro-tick", R"({"status":"running","elapsedSec":12})"}));
}

TEST(Events, RejectedNamesAndFailedDeliveriesAreDroppedSilently) {
  fake::RecordingEventSink sink;
  emit_event(sink, "tesmo://Bad", nullptr);
  EXPECT_TRUE(sink.events().empty());
  sink.fail_deliveries(true);
  notify_windows(sink);  // no window: nothing happens, nothing throws
  sink.fail_deliveries(false);
  emit_event_to(sink, "rest-space", "tesmo://rest-tick", 3);
  EXPECT_EQ(sink.events(), (std::vector<fake::EmittedEvent>{{"rest-space", "tesmo://rest-tick", "3"}}));
}

TEST(Events, InvalidUtf8InAPayloadIsReplacedNotThrown) {
  EXPECT_EQ(to_json_text(nlohmann::ordered_json(std::string("a\xff"))), "\"a\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace tesmo
