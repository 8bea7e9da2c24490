#pragma once
// The "tesmo-focus-ticker" thread: the heartbeat of the timers. About once a second it ends a Rest Space break
// the machine slept through, advances Rest Space, refreshes the camera and microphone monitor, prompts a break
// after a long spell without input, every five seconds routes a pending completion notice and keeps the tray's
// attention level, and, while a timer runs, advances the stopwatch focus and the pomodoro and tells the windows.
//
// Locking: the idle prompt and the notice check only try the AppCore lock (a busy lock skips them for this beat);
// the timer pass waits for it. Events, the tray redraw and reminders go out after the lock is released, except
// the routing of a completion notice and the attention redraw, which only emit and post.
//
// The notice check asks the store again only when a row it reads changed or the clock passed where the kept
// due-reminder answer holds (focus/model/notice_answers.hpp), so an idle machine reads nothing there.
//
// Its own periods (the 15 s quiet time after an idle answer, the 5 s notice check) run on the clock that keeps
// counting through suspend, so neither a wall-clock jump nor a sleep can stall them.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ports/platform.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo {

// The steps of a beat that belong to other subsystems. An empty hook does nothing (the device refresh, Rest
// Space) or answers "unavailable" (idle time, the idle break request); the two delivery hooks default to the
// shell's reminder delivery (shell/reminders.hpp).
struct FocusTickerHooks {
  // Ends the running Rest Space break with the end "sleep"; takes the AppCore lock itself.
  std::function<void()> finish_rest_after_sleep;
  // Advances a running Rest Space break; takes the AppCore lock itself.
  std::function<void()> rest_tick;
  // Refreshes the camera and microphone monitor without forcing a full re-read.
  std::function<void()> refresh_devices;
  // Seconds since the last input event of any kind; absent when the system cannot say.
  std::function<std::optional<double>()> idle_seconds;
  // Asks the main thread to open Rest Space by itself; `answer` receives whether the break opened (from any
  // thread, once). False when the request could not be handed over.
  std::function<bool(std::function<void(bool opened)> answer)> request_idle_rest;
  std::function<void(const tesmo_core::Uuid& notice_id, bool sound, bool notification)> route_completion_notice;
  std::function<void(const std::string& kind, const std::string& title, const std::string& body)> deliver_reminder;
  // Stands in for the pomodoro runtime's tick where a test scripts its outcomes, failures included; empty (the
  // program) ticks AppCore's pomodoro.
  std::function<pomodoro::PomodoroResult<pomodoro::PomodoroTickOutcome>(AppCore&, std::uint64_t mono,
                                                                        tesmo_core::time::Timestamp wall)>
      tick_pomodoro;
};

// The ticker's reminders.
inline constexpr std::string_view kPhaseCompleteTitle = "Tesmo · Rest finished";
inline constexpr std::string_view kPhaseCompleteBody = "Start the next round when you are ready.";
inline constexpr std::string_view kPhaseErrorTitle = "Tesmo · Pomodoro needs attention";
inline constexpr std::string_view kPhaseErrorBody = "Check the current timer, pause it, and try finishing again.";
inline constexpr std::string_view kFlowMilestoneTitle = "Flow has run for {minutes} min";
inline constexpr std::string_view kFlowMilestoneBody = "Keep the rhythm. Have some water and relax your shoulders.";
inline constexpr std::int64_t kFlowMilestoneSec = 1500;

inline constexpr std::uint64_t kNoticeCheckPeriodNs = 5'000'000'000;
inline constexpr std::uint64_t kIdleQuietNs = 15'000'000'000;

class FocusTicker {
 public:
  // `rest_sleep` is raised by the sleep observer; only the ticker clears it. Empty delivery hooks are replaced
  // by the shell's reminder delivery. The shared state lives as long as the process (the ticker keeps its
  // AppCore and flags alive itself).
  FocusTicker(SharedState& state, Platform platform, SharedFlag rest_sleep, FocusTickerHooks hooks);

  // The loop: sleep one second, then one beat, until the shutdown flag is seen. Never throws.
  void run();
  // One beat's work (steps after the sleep), callable directly by tests.
  void beat();
  // Parts of the beat, for tests and the benchmark.
  void idle_prompt();
  void notice_check();
  void timer_pass();

  // The ticker's own state, for tests.
  bool idle_armed() const { return idle_armed_; }
  bool phase_error_latched() const { return phase_error_latch_; }

 private:
  // Nanoseconds of the clock that counts through suspend.
  std::uint64_t steady_now_ns();
  void take_idle_answer();

  // The tray's render snapshot under the lock, answering its redraw; nothing without a tray.
  std::function<void()> take_tray_redraw(AppCore& core);

  SharedState* state_;
  std::shared_ptr<Guarded<AppCore>> core_;
  Platform platform_;
  SharedFlag shutdown_;
  SharedFlag rest_sleep_;
  SharedFlag timer_flag_;
  FocusTickerHooks hooks_;

  struct IdleAnswers {
    std::mutex mutex;
    std::deque<bool> answers;
  };
  std::shared_ptr<IdleAnswers> idle_answers_ = std::make_shared<IdleAnswers>();
  std::uint64_t quiet_until_ns_ = 0;
  bool idle_armed_ = false;
  bool idle_request_pending_ = false;
  std::uint64_t next_notice_check_ns_ = 0;
  std::optional<tesmo_core::Uuid> last_seen_notice_;
  bool phase_error_latch_ = false;
  std::optional<Timebase> timebase_;
};

// Starts "tesmo-focus-ticker" detached; it keeps what it uses alive and ends at the shutdown flag. False when
// the thread could not be started.
bool start_focus_ticker(SharedState& state, Platform platform, SharedFlag rest_sleep, FocusTickerHooks hooks);

}  // namespace tesmo
