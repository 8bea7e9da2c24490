#include <gtest/gtest.h>

#include "runtime/app_core.hpp"
#include "support/focus_harness.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {
namespace {

using testing::FocusHarness;
using testing::kTrayRedraw;
using Names = std::vector<std::string>;

const Names kFrameEvents = {kTrayRedraw, "tesmo://timer-tick", "tesmo://state-changed"};

class FocusCommands : public ::testing::Test {
 protected:
  Names events() { return f.h.fakes.events.names(); }
  void clear() { f.h.fakes.events.clear(); }
  FocusHarness f;
};

TEST_F(FocusCommands, StartAnswersTheRunningFocusAndAnnouncesItAfterTheTrayRedraw) {
  auto focus = f.ok("focus_start", R"({"taskId":"  "})");
  EXPECT_EQ(focus["status"], "running");
  EXPECT_TRUE(focus["taskId"].is_null());
  EXPECT_EQ(focus["elapsedSec"], 0);
  EXPECT_EQ(events(), kFrameEvents);
  EXPECT_EQ(nlohmann::json::parse(f.h.fakes.events.events()[1].payload_json), focus);
  EXPECT_TRUE(f.timer_flag());

  clear();
  f.h.fakes.clocks.advance_ns(3'000'000'000);
  auto paused = f.ok("focus_pause");
  EXPECT_EQ(paused["status"], "paused");
  EXPECT_EQ(paused["pauseReason"], "user");
  EXPECT_EQ(paused["needsRecoveryAck"], false);
  EXPECT_EQ(paused["elapsedSec"], 3);
  EXPECT_EQ(events(), kFrameEvents);
  EXPECT_FALSE(f.timer_flag());

  clear();
  auto resumed = f.ok("focus_resume");
  EXPECT_EQ(resumed["status"], "running");
  EXPECT_EQ(resumed["segments"].size(), 1u);
  EXPECT_EQ(events(), kFrameEvents);
  EXPECT_TRUE(f.timer_flag());
}

TEST_F(FocusCommands, StartIsForATaskThatExists) {
  auto project = f.store().ensure_default_project(tesmo_core::time::Timestamp::create(1'750'000'000).value());
  ASSERT_TRUE(project.has_value());
  tesmo_core::NewTask task;
  task.title = "Write";
  task.project_id = project->id;
  task.created_at = tesmo_core::time::Timestamp::create(1'749'999'000).value();
  auto id = f.store().create_task_with_tags(task, {});
  ASSERT_TRUE(id.has_value());
  auto focus = f.ok("focus_start", nlohmann::json{{"taskId", "{" + id->text() + "}"}}.dump());
  EXPECT_EQ(focus["taskId"], id->text());
  EXPECT_EQ(focus["taskTitle"], "Write");
}

// The refusals of focus_start come in a fixed order: each row switches off the reason of the row before.
TEST_F(FocusCommands, StartRefusalsComeInOrderAndEmitNothing) {
  f.run_pomodoro(pomodoro::PomodoroPhase::Work);
  f.hold_rest(true);
  EXPECT_EQ(f.error("focus_start", R"({"taskId":"not-a-uuid"})"), "pomodoro_active");
  f.stop_pomodoro();
  EXPECT_EQ(f.error("focus_start", R"({"taskId":"not-a-uuid"})"), "rest_space_already_running");
  f.hold_rest(false);
  EXPECT_EQ(f.error("focus_start", R"({"taskId":"not-a-uuid"})"), "invalid:task_id");
  EXPECT_EQ(f.error("focus_start", R"({"taskId":"00000000-0000-4000-8000-000000000001"})"), "not_found:task");
  EXPECT_TRUE(events().empty());
  f.ok("focus_start");
  clear();
  EXPECT_EQ(f.error("focus_start"), "active_focus_exists");
  EXPECT_EQ(f.error("focus_start", R"({"taskId":7})").rfind("invalid args `taskId`", 0), 0u);
  EXPECT_TRUE(events().empty());
}

TEST_F(FocusCommands, APomodoroInABreakOrAwaitingItsNextPhaseDoesNotBlock) {
  f.run_pomodoro(pomodoro::PomodoroPhase::ShortBreak);  // a break runs: it holds no focus
  auto focus = f.ok("focus_start");
  EXPECT_EQ(focus["status"], "running");
  f.ok("focus_pause");
  f.run_pomodoro(pomodoro::PomodoroPhase::Work);
  EXPECT_EQ(f.error("focus_resume"), "pomodoro_active");
  f.stop_pomodoro();
  f.hold_rest(true);
  EXPECT_EQ(f.error("focus_resume"), "rest_space_already_running");
}

TEST_F(FocusCommands, PauseAndFinishAreNotRefusedWhileRestSpaceRuns) {
  f.ok("focus_start");
  f.h.fakes.clocks.advance_ns(2'000'000'000);
  f.hold_rest(true);
  f.run_pomodoro(pomodoro::PomodoroPhase::Work);
  EXPECT_EQ(f.ok("focus_pause")["status"], "paused");
  EXPECT_EQ(f.ok("focus_finish")["segmentCount"], 1);
}

TEST_F(FocusCommands, WithoutAFocusEveryOperationIsNotFoundAndEmitsNothing) {
  for (const char* name : {"focus_pause", "focus_resume", "focus_finish", "focus_discard",
                           "focus_acknowledge_recovery"}) {
    EXPECT_EQ(f.error(name), "not_found:active focus") << name;
  }
  EXPECT_EQ(f.error("focus_finish", R"({"logicalSessionId":"00000000-0000-4000-8000-00000000000a"})"),
            "not_found:active focus");
  EXPECT_EQ(f.error("focus_finish", R"({"logicalSessionId":"x"})"), "invalid:logical_session_id");
  EXPECT_TRUE(events().empty());
}

TEST_F(FocusCommands, ResumingARunningFocusIsRefusedByTheRuntime) {
  f.ok("focus_start");
  clear();
  EXPECT_EQ(f.error("focus_resume"), "invalid:active focus not paused");
  EXPECT_TRUE(events().empty());
}

TEST_F(FocusCommands, FinishingTwiceAnswersTheSameSettlementAndLeavesNoCompletionNotice) {
  auto focus = f.ok("focus_start");
  f.h.fakes.clocks.advance_ns(4'000'000'000);
  std::string args = nlohmann::json{{"logicalSessionId", focus["logicalSessionId"]}}.dump();
  clear();
  auto first = f.ok("focus_finish", args);
  EXPECT_EQ(first["logicalSessionId"], focus["logicalSessionId"]);
  EXPECT_EQ(first["totalDurationSec"], 4);
  EXPECT_EQ(first["sessionIds"].size(), 1u);
  EXPECT_EQ(events(), kFrameEvents);
  EXPECT_EQ(f.h.fakes.events.events()[1].payload_json, "null");
  EXPECT_FALSE(f.timer_flag());
  clear();
  EXPECT_EQ(f.ok("focus_finish", args), first);
  EXPECT_EQ(events(), kFrameEvents);
  auto pending = f.store().pending_completion_notice();
  ASSERT_TRUE(pending.has_value());
  EXPECT_EQ(*pending, std::nullopt);
}

// The pomodoro times its work phase on its own runtime over the same stored focus. Its phase id is known to the
// page; finishing it from the stopwatch would settle the pomodoro's focus behind its back.
TEST_F(FocusCommands, FinishRefusesTheFocusOfThePomodoro) {
  tesmo_core::timer::FocusTimerRuntime pomodoro_timer;
  auto now = tesmo_core::time::Timestamp::create(1'750'000'000).value();
  auto countdown = pomodoro_timer.start_countdown(f.store(), std::nullopt, 1'000, now, 1500);
  ASSERT_TRUE(countdown.has_value());
  std::string phase_id = countdown->focus.logical_session_id.text();
  clear();
  EXPECT_EQ(f.error("focus_finish", nlohmann::json{{"logicalSessionId", phase_id}}.dump()),
            "not_found:active focus");
  EXPECT_EQ(f.error("focus_finish"), "not_found:active focus");
  EXPECT_TRUE(events().empty());
  auto stored = f.store().get_active_focus();
  ASSERT_TRUE(stored.has_value() && stored->has_value());
  EXPECT_EQ((*stored)->logical_session_id.text(), phase_id);
  // Settled by its owner, the receipt may be read back by id like any other.
  auto settled = pomodoro_timer.finish(f.store(), std::nullopt, 2'000'001'000,
                                       tesmo_core::time::Timestamp::create(1'750'000'002).value());
  ASSERT_TRUE(settled.has_value()) << settled.error().message();
  EXPECT_EQ(f.ok("focus_finish", nlohmann::json{{"logicalSessionId", phase_id}}.dump())["logicalSessionId"],
            phase_id);
}

TEST_F(FocusCommands, DiscardAnswersNullAndClearsTheFlagUnlessAPomodoroRuns) {
  f.ok("focus_start");
  clear();
  EXPECT_EQ(f.h.call("focus_discard"), CommandReply("null"));
  EXPECT_EQ(events(), kFrameEvents);
  EXPECT_EQ(f.h.fakes.events.events()[1].payload_json, "null");
  EXPECT_FALSE(f.timer_flag());
  auto stored = f.store().get_active_focus();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(*stored, std::nullopt);

  f.ok("focus_start");
  f.run_pomodoro(pomodoro::PomodoroPhase::ShortBreak);
  EXPECT_EQ(f.h.call("focus_discard"), CommandReply("null"));
  EXPECT_TRUE(f.timer_flag());
}

TEST_F(FocusCommands, AcknowledgingRecoveryLeavesTheFlagAsItWasAndStillAnnounces) {
  f.ok("focus_start");
  f.ok("focus_pause");
  f.h.with_core([](AppCore& core) { core.timer_running_flag->store(true); });
  clear();
  auto focus = f.ok("focus_acknowledge_recovery");
  EXPECT_EQ(focus["status"], "paused");
  EXPECT_EQ(focus["needsRecoveryAck"], false);
  EXPECT_EQ(events(), kFrameEvents);
  EXPECT_TRUE(f.timer_flag());
}

TEST_F(FocusCommands, ClockAndLockFailuresAnswerBeforeAnythingChanges) {
  f.h.fakes.clocks.set_wall(-5);
  EXPECT_EQ(f.error("focus_start"), "system_clock_invalid");
  f.h.fakes.clocks.set_wall(1'750'000'000);
  f.ok("focus_start");
  clear();
  EXPECT_THROW(f.h.with_core([](AppCore&) -> int { throw std::runtime_error("torn"); }), std::runtime_error);
  for (const char* name : {"focus_start", "focus_pause", "focus_discard", "delete_focus_session"}) {
    EXPECT_EQ(f.error(name, R"({"id":"x"})"), "storage_unavailable") << name;
  }
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace tesmo
