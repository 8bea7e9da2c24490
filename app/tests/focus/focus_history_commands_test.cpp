#include <gtest/gtest.h>

#include "runtime/app_core.hpp"
#include "support/focus_harness.hpp"
#include "tesmo_core/activity.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {
namespace {

using testing::FocusHarness;
using testing::kTrayRedraw;
using Names = std::vector<std::string>;
using tesmo_core::time::Timestamp;

constexpr std::int64_t kNow = 1'750'000'000;

class FocusHistoryCommands : public ::testing::Test {
 protected:
  // Non-idle screen activity over [start, end) as the sampler records it.
  void worked(std::int64_t start, std::int64_t end, bool idle = false) {
    tesmo_core::activity::ActivitySample sample{
        tesmo_core::time::Interval::create(Timestamp::create(start).value(), Timestamp::create(end).value()).value(),
        tesmo_core::Uuid::generate_v4(),
        "org.example.Editor",
        "Editor",
        tesmo_core::Category::Focus,
        tesmo_core::ActivityCategory::Development,
        idle};
    auto recorded = f.store().record_activity(sample, Timestamp::create(kNow).value());
    ASSERT_TRUE(recorded.has_value()) << recorded.error().message();
  }
  std::string backfill(std::int64_t start, std::int64_t end, std::string task = "null") {
    return fmt_args(start, end, task);
  }
  static std::string fmt_args(std::int64_t start, std::int64_t end, const std::string& task) {
    return "{\"startAt\":" + std::to_string(start) + ",\"endAt\":" + std::to_string(end) + ",\"taskId\":" + task + "}";
  }
  FocusHarness f;
};

TEST_F(FocusHistoryCommands, BackfillRecordsAWorkedStretchAndDeleteRemovesItOnce) {
  worked(kNow - 600, kNow - 300);
  auto id = f.ok("backfill_screen_segment", backfill(kNow - 600, kNow - 300, "\" \""));
  ASSERT_TRUE(id.is_string());
  EXPECT_EQ(f.h.fakes.events.names(), Names{"tesmo://state-changed"});
  auto sessions = f.store().focus_sessions_window(Timestamp::create(kNow).value(), 1);
  ASSERT_TRUE(sessions.has_value());
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ((*sessions)[0].id.text(), id.get<std::string>());
  EXPECT_EQ((*sessions)[0].source, "backfill");

  f.h.fakes.events.clear();
  std::string args = nlohmann::json{{"id", " " + id.get<std::string>() + "\n"}}.dump();
  EXPECT_EQ(f.h.call("delete_focus_session", args), CommandReply("null"));
  EXPECT_EQ(f.h.fakes.events.names(), Names{"tesmo://state-changed"});
  f.h.fakes.events.clear();
  EXPECT_EQ(f.error("delete_focus_session", args), "not_found:focus session");
  EXPECT_TRUE(f.h.fakes.events.names().empty());
}

TEST_F(FocusHistoryCommands, RefusalsOfBackfillAndDelete) {
  worked(kNow - 900, kNow - 700);
  worked(kNow - 700, kNow - 600, /*idle=*/true);
  worked(kNow - 600, kNow - 100);
  struct Case {
    const char* command;
    std::string args;
    std::string error;
  };
  const Case cases[] = {
      {"delete_focus_session", R"({"id":""})", "invalid:focus_session_id"},
      {"delete_focus_session", R"({"id":"   "})", "invalid:focus_session_id"},
      {"delete_focus_session", R"({"id":"00000000-0000-4000-8000-000000000001"})", "not_found:focus session"},
      {"backfill_screen_segment", backfill(kNow - 600, kNow - 600), "invalid:interval"},
      {"backfill_screen_segment", backfill(kNow - 500, kNow - 600), "invalid:interval"},
      {"backfill_screen_segment", backfill(-5, kNow - 600), "invalid:UTC timestamp"},
      {"backfill_screen_segment", backfill(kNow - 600, 253402300800), "invalid:UTC timestamp"},
      {"backfill_screen_segment", backfill(kNow - 600, kNow - 500, "\"nope\""), "invalid:task_id"},
      {"backfill_screen_segment", backfill(kNow - 600, kNow + 1), "invalid:focus recording chronology"},
      {"backfill_screen_segment", backfill(kNow - 800, kNow - 500), "storage_error"},
      {"backfill_screen_segment", backfill(kNow - 600, kNow - 500, "\"00000000-0000-4000-8000-000000000001\""),
       "not_found:task"},
  };
  for (const auto& c : cases) {
    f.h.fakes.console.clear();
    EXPECT_EQ(f.error(c.command, c.args), c.error) << c.args;
    std::string console = f.h.fakes.console.text();
    EXPECT_EQ(console, c.error == "storage_error" ? "Tesmo storage error\n" : "") << c.args;
  }
  EXPECT_EQ(f.error("backfill_screen_segment", R"({"startAt":1.5,"endAt":2})").rfind("invalid args `startAt`", 0), 0u);
  EXPECT_TRUE(f.h.fakes.events.names().empty());
}

TEST_F(FocusHistoryCommands, ABackfillMayNotTouchTheRunningFocusOrAnotherSession) {
  worked(kNow - 600, kNow);
  f.ok("backfill_screen_segment", backfill(kNow - 600, kNow - 400));
  EXPECT_EQ(f.error("backfill_screen_segment", backfill(kNow - 450, kNow - 300)), "overlap:focus session");
  f.h.fakes.clocks.set_wall(kNow - 100);
  f.ok("focus_start");
  f.h.fakes.clocks.set_wall(kNow);
  EXPECT_EQ(f.error("backfill_screen_segment", backfill(kNow - 200, kNow - 50)), "overlap:pending active focus");
}

TEST_F(FocusHistoryCommands, AcknowledgingANoticeDropsTheAttentionAndAnnouncesOnlyAChange) {
  auto id = tesmo_core::Uuid::generate_v4();
  ASSERT_TRUE(f.store().set_metadata("completion_notice:" + id.text(), "pending").has_value());
  f.h.with_core([](AppCore& core) { core.tray_attention = 2; });
  std::string args = nlohmann::json{{"id", id.text()}}.dump();
  EXPECT_EQ(f.h.call("acknowledge_completion_notice", args), CommandReply("null"));
  EXPECT_EQ(f.h.fakes.events.names(), (Names{kTrayRedraw, "tesmo://state-changed"}));
  EXPECT_EQ(f.h.with_core([](AppCore& core) { return core.tray_attention; }), 0);
  EXPECT_EQ(f.store().get_metadata("completion_notice:" + id.text()).value(), std::optional<std::string>("presented"));

  f.h.fakes.events.clear();
  EXPECT_EQ(f.h.call("acknowledge_completion_notice", args), CommandReply("null"));
  EXPECT_TRUE(f.h.fakes.events.names().empty());
  EXPECT_EQ(f.error("acknowledge_completion_notice", nlohmann::json{{"id", " " + id.text()}}.dump())
                .rfind("invalid args `id`", 0),
            0u);
}

TEST_F(FocusHistoryCommands, AnAcknowledgementLeavesADueReminderLevelAlone) {
  auto id = tesmo_core::Uuid::generate_v4();
  ASSERT_TRUE(f.store().set_metadata("completion_notice:" + id.text(), "pending").has_value());
  f.h.with_core([](AppCore& core) { core.tray_attention = 1; });
  EXPECT_EQ(f.h.call("acknowledge_completion_notice", nlohmann::json{{"id", id.text()}}.dump()),
            CommandReply("null"));
  EXPECT_EQ(f.h.with_core([](AppCore& core) { return core.tray_attention; }), 1);
}

TEST_F(FocusHistoryCommands, TaskFocusModeTakesExactlyTheTwoModes) {
  EXPECT_EQ(f.h.call("set_task_focus_mode", R"({"mode":"stopwatch"})"), CommandReply(R"("stopwatch")"));
  EXPECT_EQ(f.h.fakes.events.names(), Names{"tesmo://state-changed"});
  EXPECT_EQ(f.store().get_metadata("notch_mode").value(), std::optional<std::string>("stopwatch"));
  EXPECT_EQ(f.h.with_core([](AppCore& core) { return core.notch_mode; }), "stopwatch");
  f.h.fakes.events.clear();
  // Checked before the lock: a broken state does not hide the refusal.
  EXPECT_THROW(f.h.with_core([](AppCore&) -> int { throw std::runtime_error("torn"); }), std::runtime_error);
  for (const char* mode : {"Pomodoro", " stopwatch", "stopwatch ", "", "notch"}) {
    EXPECT_EQ(f.error("set_task_focus_mode", nlohmann::json{{"mode", mode}}.dump()), "invalid:task_focus_mode")
        << mode;
  }
  EXPECT_EQ(f.error("set_task_focus_mode", R"({"mode":"pomodoro"})"), "storage_unavailable");
  EXPECT_TRUE(f.h.fakes.events.names().empty());
}

}  // namespace
}  // namespace tesmo
