// The pomodoro commands through the headless harness: replies, refusals in their order, and the tray redraw,
// "tesmo://pomodoro-tick" and "tesmo://state-changed" in that order after success, nothing after a failure.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fake/command_harness.hpp"
#include "focus/focus_commands.hpp"
#include "focus/pomodoro_commands.hpp"
#include "support/rest_break.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

constexpr const char* kTrayRedraw = "test://tray-redraw";
constexpr const char* kBindingFixed = "invalid:task binding is fixed for this round";
const std::vector<std::string> kSuccessEvents = {kTrayRedraw, "tesmo://pomodoro-tick", "tesmo://state-changed"};

class PomodoroCommands : public ::testing::Test {
 protected:
  PomodoroCommands()
      : h(dir.path(), [](CommandRegistry& r) {
          register_focus_commands(r);
        }) {
    // The tray redraw is recorded in the event log, so its place among the events can be checked.
    fake::RecordingEventSink* sink = &h.fakes.events;
    h.state().take_tray_redraw = [sink](AppCore&) -> std::function<void()> {
      return [sink] { sink->emit_all(kTrayRedraw, "null"); };
    };
  }

  nlohmann::json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + " failed: " + reply.error());
    return nlohmann::json::parse(*reply);
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    return reply ? "unexpected success: " + *reply : reply.error();
  }
  tesmo_core::store::Store& store() {
    return *h.with_core([](AppCore& core) { return *core.ensure_open(); });
  }
  std::string make_task(const std::string& title) {
    auto& s = store();
    auto now = *tesmo_core::time::Timestamp::create(h.fakes.clocks.wall().sec - 60);
    tesmo_core::NewTask task;
    task.title = title;
    task.project_id = s.ensure_default_project(now)->id;
    task.created_at = now;
    return s.create_task_with_tags(task, {})->text();
  }
  // Seconds of awake time with the ticker's beat each second (the countdown's clock check expects beats).
  void run_for(int seconds) {
    for (int i = 0; i < seconds; ++i) {
      h.fakes.clocks.advance_ns(1'000'000'000);
      h.with_core([&](AppCore& core) {
        const std::uint64_t mono = core.sample_timer_clock();
        ASSERT_TRUE(core.pomodoro.tick(*core.store, mono, *wall_now(h.fakes.clocks)));
      });
    }
  }
  std::vector<std::string> events() { return h.fakes.events.names(); }
  void clear_events() { h.fakes.events.clear(); }
  bool timer_flag() {
    return h.with_core([](AppCore& core) { return core.timer_running_flag->load(); });
  }

  tesmo_test::TempDir dir;
  void hold_rest(bool held) {
    h.with_core([&](AppCore& core) { testing::hold_rest_break(core, h.fakes.clocks, held); });
  }
  fake::CommandHarness h;
};

TEST_F(PomodoroCommands, StartingWorkRepliesWithTheStateAndEmitsAfterTheTrayRedraw) {
  const std::string task = make_task("Draft");
  clear_events();
  nlohmann::json state = ok("pomodoro_start", R"({"taskId":"  )" + task + R"( "})");
  EXPECT_EQ(state["phase"], "work");
  EXPECT_EQ(state["status"], "running");
  EXPECT_EQ(state["targetSec"], 1500);
  EXPECT_EQ(state["elapsedSec"], 0);
  EXPECT_EQ(state["remainingSec"], 1500);
  EXPECT_EQ(state["attachedTaskId"], task);
  EXPECT_EQ(state["attachedTaskTitle"], "Draft");
  EXPECT_EQ(state["attachedTasks"].size(), 1u);
  EXPECT_EQ(events(), kSuccessEvents);
  // The tick carries exactly the reply; state-changed carries nothing.
  const auto& log = h.fakes.events.events();
  EXPECT_EQ(nlohmann::json::parse(log[1].payload_json), state);
  EXPECT_EQ(log[2].payload_json, "null");
  EXPECT_TRUE(timer_flag());
  // The tray reads the same pomodoro.
  h.fakes.clocks.advance_ns(2'000'000'000);
  TrayRenderSnapshot tray = h.with_core([](AppCore& core) { return core.tray_snapshot(); });
  EXPECT_EQ(tray.pomodoro_phase, TrayPomodoroPhase::work);
  EXPECT_EQ(tray.pomodoro_status, TrayPomodoroStatus::running);
  EXPECT_EQ(tray.pomodoro_round, 1u);
  EXPECT_EQ(tray.pomodoro_remaining_sec, 1500);  // the countdown counts what its last beat confirmed
  auto active = store().get_active_focus();
  ASSERT_TRUE(active->has_value());
  EXPECT_EQ((*active)->logical_session_id.text(), state["phaseId"]);
  EXPECT_EQ((*active)->target_sec, 1500);
}

TEST_F(PomodoroCommands, StartRefusalsComeInTheirOrderAndEmitNothing) {
  const std::string task = make_task("Draft");
  // A stopwatch focus blocks work but not a break.
  ASSERT_TRUE(store().start_active_focus_with_target(std::nullopt, *tesmo_core::time::Timestamp::create(
                                                                       h.fakes.clocks.wall().sec),
                                                     std::nullopt));
  h.with_core([&](AppCore& core) {
    ASSERT_TRUE(core.focus_timer.attach_on_startup(*core.store, *wall_now(h.fakes.clocks)));
  });
  clear_events();
  struct Case {
    bool rest;
    const char* args;
    std::string expected;
  };
  const Case cases[] = {
      {true, R"({"taskId":"not-a-uuid"})", "rest_space_already_running"},
      {true, R"({"skipPendingBreak":true})", "rest_space_already_running"},
      {false, R"({"taskId":"not-a-uuid"})", "active_focus_exists"},
      {false, R"({"phase":"WORK"})", "active_focus_exists"},
      {false, R"({"phase":"short_break","taskId":"not-a-uuid"})", "invalid:task_id"},
      {false, R"({"phase":"short_break","taskId":"6f1b1d1e-0000-4000-8000-0000000000aa"})", "not_found:task"},
      {false, R"({"phase":"short_break","skipPendingBreak":true})", "no_pending_pomodoro_break"},
      {false, R"({"taskId":7})", "invalid args `taskId` for command `pomodoro_start`: expected a string"},
      {false, R"({"skipPendingBreak":"yes"})",
       "invalid args `skipPendingBreak` for command `pomodoro_start`: expected a boolean"},
  };
  for (const Case& c : cases) {
    hold_rest(c.rest);
    EXPECT_EQ(error("pomodoro_start", c.args), c.expected) << c.args;
  }
  hold_rest(false);
  EXPECT_TRUE(events().empty());

  nlohmann::json state = ok("pomodoro_start", R"({"phase":"short_break","taskId":")" + task + R"("})");
  EXPECT_EQ(state["phase"], "short_break");
  EXPECT_EQ(state["targetSec"], 300);
  EXPECT_EQ(state["attachedTaskId"], task) << "a task given to a break is bound for the next work phase";
  clear_events();
  EXPECT_EQ(error("pomodoro_start", R"({"phase":"long_break"})"), "active_focus_exists");
  EXPECT_TRUE(events().empty());
}

TEST_F(PomodoroCommands, AnyOtherPhaseTextStartsWork) {
  for (const char* args : {R"({"phase":"idle"})", R"({"phase":""})", R"({"phase":"WORK"})", R"({"phase":null})",
                           R"({"taskId":"   "})", "{}"}) {
    nlohmann::json state = ok("pomodoro_start", args);
    EXPECT_EQ(state["phase"], "work") << args;
    EXPECT_EQ(state["attachedTaskId"], nullptr) << args;
    ok("pomodoro_reset");
  }
}

TEST_F(PomodoroCommands, PauseResumeAndReset) {
  // Pausing an idle pomodoro succeeds unchanged and still tells the windows.
  nlohmann::json idle = ok("pomodoro_pause");
  EXPECT_EQ(idle["status"], "idle");
  EXPECT_EQ(events(), kSuccessEvents);
  clear_events();
  EXPECT_EQ(error("pomodoro_resume"), "invalid:pomodoro not paused");
  EXPECT_TRUE(events().empty());

  ok("pomodoro_start");
  h.fakes.clocks.advance_ns(4'000'000'000);
  nlohmann::json paused = ok("pomodoro_pause");
  EXPECT_EQ(paused["status"], "paused");
  EXPECT_EQ(paused["pauseReason"], "user");
  EXPECT_EQ(paused["elapsedSec"], 4);
  EXPECT_FALSE(timer_flag());
  EXPECT_FALSE((*store().get_active_focus())->needs_recovery_ack);

  hold_rest(true);
  clear_events();
  EXPECT_EQ(error("pomodoro_resume"), "rest_space_already_running");
  EXPECT_TRUE(events().empty());
  hold_rest(false);
  nlohmann::json resumed = ok("pomodoro_resume");
  EXPECT_EQ(resumed["status"], "running");
  EXPECT_EQ(resumed["pauseReason"], nullptr);
  EXPECT_TRUE(timer_flag());

  nlohmann::json reset = ok("pomodoro_reset");
  EXPECT_EQ(reset["phase"], "idle");
  EXPECT_EQ(reset["status"], "idle");
  EXPECT_EQ(reset["phaseId"], nullptr);
  EXPECT_FALSE(store().get_active_focus()->has_value());
  EXPECT_FALSE(timer_flag());
}

TEST_F(PomodoroCommands, FinishSettlesOnlyTheCurrentPhase) {
  EXPECT_EQ(error("pomodoro_finish", "{}"),
            "invalid args `phaseId` for command `pomodoro_finish`: missing required key");
  EXPECT_EQ(error("pomodoro_finish", R"({"phaseId":"nope"})"), "invalid:phase_id");
  nlohmann::json work = ok("pomodoro_start");
  const std::string phase = work["phaseId"];
  run_for(90);
  // Another id settles nothing and answers the current state.
  nlohmann::json same = ok("pomodoro_finish", R"({"phaseId":"6f1b1d1e-0000-4000-8000-0000000000aa"})");
  EXPECT_EQ(same["status"], "running");
  EXPECT_EQ(same["phaseId"], phase);

  clear_events();
  nlohmann::json settled = ok("pomodoro_finish", R"({"phaseId":" {)" + phase + R"(} "})");
  EXPECT_EQ(events(), kSuccessEvents);
  EXPECT_EQ(settled["phase"], "short_break");
  EXPECT_EQ(settled["status"], "awaiting_next");
  EXPECT_EQ(settled["lastCompletedPhase"], "work");
  EXPECT_EQ(settled["phaseId"], nullptr);
  EXPECT_EQ(settled["completedToday"], 0) << "finished before its target: no completed countdown";
  EXPECT_FALSE(timer_flag());
  auto sessions = store().focus_sessions_window(*wall_now(h.fakes.clocks), 1);
  ASSERT_EQ(sessions->size(), 1u);
  EXPECT_EQ((*sessions)[0].duration_sec, 90);
  EXPECT_FALSE(*store().pending_completion_notice());

  // Finishing the same phase again changes nothing.
  EXPECT_EQ(ok("pomodoro_finish", R"({"phaseId":")" + phase + R"("})"), settled);
  EXPECT_EQ(store().focus_sessions_window(*wall_now(h.fakes.clocks), 1)->size(), 1u);

  // The pending break can be skipped; the round advances.
  nlohmann::json skipped = ok("pomodoro_start", R"({"skipPendingBreak":true,"phase":"long_break"})");
  EXPECT_EQ(skipped["phase"], "work");
  EXPECT_EQ(skipped["status"], "awaiting_next");
  EXPECT_EQ(skipped["roundIndex"], 2);
}

TEST_F(PomodoroCommands, APausedWorkPhaseCanBeFinished) {
  nlohmann::json work = ok("pomodoro_start");
  run_for(30);
  ok("pomodoro_pause");
  nlohmann::json settled = ok("pomodoro_finish", R"({"phaseId":")" + std::string(work["phaseId"]) + R"("})");
  EXPECT_EQ(settled["status"], "awaiting_next");
  EXPECT_EQ(store().focus_sessions_window(*wall_now(h.fakes.clocks), 1)->at(0).duration_sec, 30);
}

TEST_F(PomodoroCommands, AttachingAndDetachingTasks) {
  const std::string a = make_task("A");
  const std::string b = make_task("B");
  clear_events();
  EXPECT_EQ(error("pomodoro_attach_task", R"({"taskId":"  "})"), "invalid:task_id");
  EXPECT_EQ(error("pomodoro_attach_task", R"({"taskId":"6f1b1d1e-0000-4000-8000-0000000000aa"})"),
            "not_found:task");
  EXPECT_EQ(error("pomodoro_detach_task", R"({"taskId":"x"})"), "invalid:task_id");
  EXPECT_TRUE(events().empty());

  ok("pomodoro_attach_task", R"({"taskId":")" + a + R"("})");
  nlohmann::json both = ok("pomodoro_attach_task", R"({"taskId":")" + b + R"("})");
  EXPECT_EQ(both["attachedTaskId"], b);
  ASSERT_EQ(both["attachedTasks"].size(), 2u);
  EXPECT_EQ(both["attachedTasks"][0]["id"], a);
  EXPECT_EQ(both["attachedTasks"][1]["title"], "B");
  EXPECT_EQ(both["attachedTasks"][1]["completed"], false);

  // The work phase is timed against the bound task; its binding is then fixed.
  ok("pomodoro_start");
  EXPECT_EQ((*store().get_active_focus())->task_id->text(), b);
  clear_events();
  EXPECT_EQ(error("pomodoro_attach_task", R"({"taskId":")" + a + R"("})"), kBindingFixed);
  EXPECT_EQ(error("pomodoro_detach_task", "{}"), kBindingFixed);
  ok("pomodoro_pause");
  clear_events();
  EXPECT_EQ(error("pomodoro_detach_task", R"({"taskId":")" + a + R"("})"), kBindingFixed);
  EXPECT_TRUE(events().empty());

  // Once the pomodoro is idle again the list can change.
  ok("pomodoro_reset");
  nlohmann::json detached = ok("pomodoro_detach_task", R"({"taskId":")" + b + R"("})");
  EXPECT_EQ(detached["attachedTaskId"], a);
  EXPECT_EQ(detached["attachedTasks"].size(), 1u);
  nlohmann::json cleared = ok("pomodoro_detach_task", R"({"taskId":" "})");
  EXPECT_EQ(cleared["attachedTaskId"], nullptr);
  EXPECT_EQ(cleared["attachedTasks"].size(), 1u);
}

TEST_F(PomodoroCommands, UpdatingTheConfigurationClampsStoresAndRetargetsAnIdlePomodoro) {
  nlohmann::json state = ok("pomodoro_update_config",
                            R"({"config":{"workMinutes":0,"shortBreakMinutes":10,"longBreakMinutes":90,)"
                            R"("roundsPerLongBreak":3,"autoStartBreak":true,"autoStartWork":false,"extra":1}})");
  EXPECT_EQ(state["config"], nlohmann::json::parse(R"({"workMinutes":1,"shortBreakMinutes":10,"longBreakMinutes":60,)"
                                                   R"("roundsPerLongBreak":3,"autoStartBreak":true,"autoStartWork":false})"));
  EXPECT_EQ(state["targetSec"], 60);
  EXPECT_EQ(events(), kSuccessEvents);
  EXPECT_EQ(**store().get_metadata("pomodoro_config"),
            R"({"workMinutes":1,"shortBreakMinutes":10,"longBreakMinutes":60,"roundsPerLongBreak":3,)"
            R"("autoStartBreak":true,"autoStartWork":false})");

  // A running phase keeps its length.
  ok("pomodoro_start", R"({"phase":"short_break"})");
  nlohmann::json running = ok("pomodoro_update_config",
                              R"({"config":{"workMinutes":30,"shortBreakMinutes":2,"longBreakMinutes":15,)"
                              R"("roundsPerLongBreak":4,"autoStartBreak":false,"autoStartWork":false}})");
  EXPECT_EQ(running["targetSec"], 600);
  EXPECT_EQ(running["config"]["workMinutes"], 30);

  clear_events();
  EXPECT_EQ(error("pomodoro_update_config", R"({"config":{"workMinutes":30}})"),
            "invalid args `config` for command `pomodoro_update_config`: missing field `shortBreakMinutes`");
  EXPECT_EQ(error("pomodoro_update_config", "{}"),
            "invalid args `config` for command `pomodoro_update_config`: missing required key");
  EXPECT_TRUE(events().empty());
}

TEST_F(PomodoroCommands, TheStopwatchIsRefusedOnlyWhileAWorkPhaseRunsOrIsPaused) {
  ok("pomodoro_start", R"({"phase":"short_break"})");
  ok("focus_start");
  ok("focus_discard");
  ok("pomodoro_reset");
  nlohmann::json work = ok("pomodoro_start");
  clear_events();
  EXPECT_EQ(error("focus_start"), "pomodoro_active");
  ok("pomodoro_pause");
  clear_events();
  EXPECT_EQ(error("focus_start"), "pomodoro_active");
  EXPECT_EQ(error("focus_resume"), "pomodoro_active");
  EXPECT_TRUE(events().empty());
  // Settled: the next work phase is only pending and holds no focus.
  ok("pomodoro_resume");
  run_for(5);
  ok("pomodoro_finish", R"({"phaseId":")" + std::string(work["phaseId"]) + R"("})");
  ok("pomodoro_start", R"({"skipPendingBreak":true})");
  ASSERT_EQ(ok("pomodoro_pause")["phase"], "work");
  ok("focus_start");
  // And now the pomodoro may not start work, but may start a break.
  EXPECT_EQ(error("pomodoro_start"), "active_focus_exists");
  EXPECT_EQ(ok("pomodoro_start", R"({"phase":"long_break"})")["status"], "running");
}

TEST_F(PomodoroCommands, APoisonedLockAnswersStorageUnavailable) {
  try {
    auto guard = h.state().core->lock();
    throw std::runtime_error("a holder failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(error("pomodoro_pause"), "storage_unavailable");
  EXPECT_TRUE(events().empty());
}

}  // namespace
}  // namespace tesmo
