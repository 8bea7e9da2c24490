#pragma once
// The pomodoro: rounds of a work phase followed by a short break, every roundsPerLongBreak-th work phase by a
// long break. A work phase is a countdown focus on the runtime's own focus timer, so it ends as ordinary focus
// history (sessions, a settlement receipt and, when it ran out, a pending completion notice). Breaks run on the
// runtime's own clock and leave no record.
//
// One instance lives in AppCore beside the stopwatch's focus timer; every operation is called with the AppCore
// lock held and with clocks sampled under that same hold: `mono` is the monotonic nanoseconds of
// AppCore::sample_timer_clock (it stops while the machine sleeps), `wall` the wall clock in UTC seconds. Nothing
// but the configuration is stored by the runtime itself: a work phase survives a restart only through the
// persisted active focus of its countdown; a break, the round, the attached tasks and a pending phase do not.
//
// Errors are texts: the runtime's own codes ("active_focus_exists", "no_pending_pomodoro_break",
// "invalid:pomodoro not paused", "invalid:pomodoro_config", "storage_error", "invalid:countdown target"), or the
// focus timer's refusal as the core error's own message (not a mapped code).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "focus/model/pomodoro_config.hpp"
#include "focus/model/pomodoro_phase.hpp"
#include "focus/model/pomodoro_state_dto.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo_core::store {
class Store;
}

namespace tesmo::pomodoro {

template <class T>
using PomodoroResult = std::expected<T, std::string>;

// Holds back a settlement retry after a completion notice could not be written.
struct RetryGuard {
  tesmo_core::Uuid phase_id;
  std::uint64_t until_mono_ns = 0;  // the failure's mono + 5 s, saturating

  bool operator==(const RetryGuard&) const = default;
};

// The last clock sample the runtime saw.
struct ClockSampleMark {
  std::uint64_t wake_generation = 0;
  std::uint64_t mono_ns = 0;

  bool operator==(const ClockSampleMark&) const = default;
};

// What tick and settle_phase did.
enum class PomodoroTickOutcome : std::uint8_t {
  Unchanged,  // nothing: not running (settle: neither running nor paused), or due while its retry guard holds
  Ticked,     // goes on unsettled: not due yet, or the countdown's own clock check paused it just now
  Settled,    // settled: awaiting the next phase, or already in it when auto-started
};

inline constexpr std::uint64_t kRetryGuardNs = 5'000'000'000;

class PomodoroRuntime {
 public:
  // Idle, with the default configuration; `fresh` is the runtime a store open builds.
  PomodoroRuntime() = default;
  explicit PomodoroRuntime(PomodoroConfigDto config);
  // A new runtime with the stored configuration (load_config): idle, round 1, work target.
  static PomodoroRuntime fresh(tesmo_core::store::Store& store);

  // The stored configuration, clamped; the defaults when the row is missing, unreadable or malformed.
  static PomodoroConfigDto load_config(tesmo_core::store::Store& store);

  // Binds the task for the current or next work phase and attaches it once. No check: the commands refuse a
  // change while a work phase holds the focus.
  void attach_task(const tesmo_core::Uuid& task_id);
  // Without an id the bound task is cleared (the attached list stays). With one, every occurrence leaves the
  // list; when it was bound, the first remaining attached task is bound instead (none: cleared).
  void detach_task(const std::optional<tesmo_core::Uuid>& task_id);

  // Clamps and stores the configuration; takes it over on success. Lengths apply to phases started afterwards,
  // except that an idle runtime's target follows at once.
  PomodoroResult<void> save_config(tesmo_core::store::Store& store, const PomodoroConfigDto& config);

  // Starts a phase (idle counts as work): a work phase as a countdown focus against the task, else the bound
  // task. The task, when given, becomes bound and attached. "active_focus_exists" while a phase runs or is paused.
  PomodoroResult<void> start_phase(tesmo_core::store::Store& store, PomodoroPhase phase,
                                   const std::optional<tesmo_core::Uuid>& task_id, std::uint64_t mono,
                                   tesmo_core::time::Timestamp wall);
  // Settles the running or paused phase and moves to the next (starting it when its auto-start flag is on).
  // A work phase counts as completed, and leaves a completion notice, when `natural` or when it reached its target.
  PomodoroResult<PomodoroTickOutcome> settle_phase(tesmo_core::store::Store& store, std::uint64_t mono,
                                                   tesmo_core::time::Timestamp wall, bool natural);
  // A pending break is dropped: the round advances as if it had ended and work is pending next.
  PomodoroResult<void> skip_pending_break();

  // Elapsed seconds of the current phase at `mono`, never above the target. Read-only.
  std::int64_t current_elapsed_sec(std::uint64_t mono) const;

  // Once a second from the focus ticker: advances a running phase and settles it when due.
  PomodoroResult<PomodoroTickOutcome> tick(tesmo_core::store::Store& store, std::uint64_t mono,
                                           tesmo_core::time::Timestamp wall);
  // Pauses a running phase with the reason (a work phase records the focus timer's own reason when its clock
  // check finds a sleep or a clock anomaly at that moment). Not running: succeeds, changes nothing.
  PomodoroResult<void> pause(tesmo_core::store::Store& store, tesmo_core::PauseReason reason, std::uint64_t mono,
                             tesmo_core::time::Timestamp wall);
  PomodoroResult<void> resume(tesmo_core::store::Store& store, std::uint64_t mono, tesmo_core::time::Timestamp wall);
  // Back to idle, the countdown focus discarded unrecorded; round, tasks and configuration stay.
  PomodoroResult<void> reset(tesmo_core::store::Store& store);
  // Store open: takes over the persisted countdown focus as a paused work phase (a focus left running comes back
  // paused "crash_recovery"). No focus: nothing changes.
  PomodoroResult<void> recover(tesmo_core::store::Store& store, tesmo_core::time::Timestamp now);

  // Every clock sample: hands it to the countdown's timer and, when the machine slept since the previous sample,
  // pauses a running break ("sleep") with its time counted up to that previous sample.
  void observe_clock_sample(const tesmo_core::timer::SleepSample& sample, std::uint64_t mono);

  // The read-out; store reads that fail degrade to null, a left-out task or 0.
  PomodoroStateDto to_dto(tesmo_core::store::Store& store, std::uint64_t mono,
                          tesmo_core::time::Timestamp wall) const;

  // Holds the one active focus (a work phase running or paused).
  bool holds_focus() const { return pomodoro::holds_focus(phase, status); }
  bool running() const { return counts_as_running(status); }

  // ---- State, in declaration order. Read under the AppCore lock; change it through the operations above.
  std::optional<RetryGuard> retry_guard;
  std::optional<ClockSampleMark> last_clock_sample;
  tesmo_core::timer::FocusTimerRuntime timer;  // the pomodoro's own; holds a work phase's countdown focus
  bool break_clock_running = false;
  std::uint64_t break_clock_started_ns = 0;
  std::vector<tesmo_core::Uuid> attached_task_ids;
  std::int64_t target_sec = 25 * 60;
  // Breaks: seconds of the closed stretches of the break clock. Work: the elapsed seconds recorded at the last
  // pause, automatic pause or recovery.
  std::int64_t elapsed_sec = 0;
  PomodoroConfigDto config;
  std::uint32_t round_index = 1;
  std::optional<tesmo_core::Uuid> phase_id;  // present exactly while running or paused
  std::optional<tesmo_core::Uuid> bound_task_id;
  PomodoroPhase phase = PomodoroPhase::Idle;
  PomodoroStatus status = PomodoroStatus::Idle;
  std::optional<PomodoroPhase> last_completed_phase;
  std::optional<tesmo_core::PauseReason> pause_reason;

 private:
  std::int64_t phase_minutes_sec(PomodoroPhase phase) const;
  void stop_break_clock();
};

}  // namespace tesmo::pomodoro
