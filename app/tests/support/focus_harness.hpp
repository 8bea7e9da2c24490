#pragma once
// A command harness with the focus commands registered and the tray redraw recorded in the same log as the
// events (as "test://tray-redraw"), so tests can check the order of redraw and events. The pomodoro and the Rest
// Space session are AppCore's own, put into a state by the test.

#include <atomic>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "fake/command_harness.hpp"
#include "focus/focus_commands.hpp"
#include "support/rest_break.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::testing {

inline constexpr const char* kTrayRedraw = "test://tray-redraw";

class FocusHarness {
 public:
  FocusHarness()
      : h(dir.path(), [](CommandRegistry& r) {
          register_focus_commands(r);
        }) {
    EventSink* events = &h.fakes.events;
    h.state().take_tray_redraw = [events](AppCore&) {
      return std::function<void()>([events] { events->emit_all(kTrayRedraw, "null"); });
    };
  }

  // The reply of a command that must succeed, parsed.
  nlohmann::json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + " failed: " + reply.error());
    return nlohmann::json::parse(*reply);
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    return reply ? std::string("unexpected success: ") + *reply : reply.error();
  }
  tesmo_core::store::Store& store() {
    return *h.with_core([](AppCore& core) { return *core.ensure_open(); });
  }
  // Puts AppCore's pomodoro into `phase` with `status` as its operations leave it (a work phase running or
  // paused holds the one active focus; a break holds none), without a focus in the store; updates the timer flag.
  void run_pomodoro(pomodoro::PomodoroPhase phase,
                    pomodoro::PomodoroStatus status = pomodoro::PomodoroStatus::Running) {
    h.with_core([&](AppCore& core) {
      (void)core.ensure_open();  // opening later would start a fresh pomodoro
      core.pomodoro.phase = phase;
      core.pomodoro.status = status;
      core.refresh_timer_running_flag();
    });
  }
  // Holds a real Rest Space break in AppCore's session, or ends it.
  void hold_rest(bool held) {
    h.with_core([&](AppCore& core) { hold_rest_break(core, h.fakes.clocks, held); });
  }
  void stop_pomodoro() { run_pomodoro(pomodoro::PomodoroPhase::Idle, pomodoro::PomodoroStatus::Idle); }
  bool timer_flag() {
    return h.with_core([](AppCore& core) { return core.timer_running_flag->load(); });
  }

  tesmo_test::TempDir dir;
  fake::CommandHarness h;
};

}  // namespace tesmo::testing
