#pragma once
// The focus timer runtime: the in-memory state machine that drives the one active focus against the clocks
// its caller samples. It never reads a clock itself: every operation receives the monotonic nanoseconds, the
// wall clock and (beforehand, through observe_sleep) the sleep sample.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo_core::sqlite {
class Connection;
}
namespace tesmo_core::store {
class Store;
}

namespace tesmo_core::timer {

// Seconds of monotonic time between two checkpoints of a running segment.
inline constexpr std::int64_t kCheckpointIntervalSec = 5;

// Completion notices are metadata rows keyed by this prefix and the logical session id, valued "pending" until
// acknowledged and "presented" afterwards.
inline constexpr std::string_view kCompletionNoticePrefix = "completion_notice:";

// What the clock sampling knows about suspension: the total suspended nanoseconds (absent when the reading is
// not reliable) and the count of sleep/wake transitions seen so far.
struct SleepSample {
  std::optional<std::uint64_t> suspended_ns;
  std::uint64_t wake_generation = 0;

  friend bool operator==(const SleepSample&, const SleepSample&) = default;
};

// The read-out of the active focus.
struct TimerSnapshot {
  records::ActiveFocus focus;
  std::int64_t elapsed_sec = 0;
  std::int64_t checkpoint_interval_sec = kCheckpointIntervalSec;
};

// The receipt of one settled focus.
struct FocusSettlement {
  Uuid logical_session_id;
  std::optional<Uuid> task_id;
  std::optional<Uuid> project_id;
  time::Timestamp settled_at;
  std::int64_t segment_count = 0;
  std::int64_t total_duration_sec = 0;
  std::vector<Uuid> session_ids;

  friend bool operator==(const FocusSettlement&, const FocusSettlement&) = default;
};

// The result of one tick.
struct TickOutcome {
  struct NoFocus {
    friend bool operator==(const NoFocus&, const NoFocus&) = default;
  };
  struct NotRunning {
    friend bool operator==(const NotRunning&, const NotRunning&) = default;
  };
  struct Running {
    std::int64_t elapsed_sec = 0;
    bool checkpointed = false;
    friend bool operator==(const Running&, const Running&) = default;
  };
  struct AutoPaused {
    TimerSnapshot snapshot;
    PauseReason reason;
  };

  std::variant<NoFocus, NotRunning, Running, AutoPaused> value;

  template <class T>
  bool is() const {
    return std::holds_alternative<T>(value);
  }
  template <class T>
  const T* get_if() const {
    return std::get_if<T>(&value);
  }
};

class FocusTimerRuntime {
 public:
  // Records the latest sleep sample; may raise the pending reason "sleep". No database access.
  void observe_sleep(const SleepSample& sample);

  Result<TimerSnapshot> start(store::Store& store, std::optional<Uuid> task_id, std::uint64_t mono,
                              time::Timestamp wall);
  Result<TimerSnapshot> start_countdown(store::Store& store, std::optional<Uuid> task_id,
                                        std::uint64_t mono, time::Timestamp wall,
                                        std::optional<std::int64_t> target_sec);
  Result<TickOutcome> tick(store::Store& store, std::uint64_t mono, time::Timestamp wall);
  Result<TimerSnapshot> pause(store::Store& store, PauseReason reason, bool needs_recovery_ack,
                              std::uint64_t mono, time::Timestamp wall);
  Result<TimerSnapshot> resume(store::Store& store, std::uint64_t mono, time::Timestamp wall);
  Result<FocusSettlement> finish(store::Store& store, std::optional<Uuid> logical_session_id,
                                 std::uint64_t mono, time::Timestamp wall);
  Result<FocusSettlement> finish_with_notice(store::Store& store, std::optional<Uuid> logical_session_id,
                                             std::uint64_t mono, time::Timestamp wall, bool with_notice);
  Result<void> discard(store::Store& store);
  Result<TimerSnapshot> acknowledge_recovery(store::Store& store);
  Result<std::optional<TimerSnapshot>> attach_on_startup(store::Store& store, time::Timestamp now);
  Result<std::optional<TimerSnapshot>> sync_with_clocks(store::Store& store, std::uint64_t mono,
                                                         time::Timestamp wall);
  std::optional<TimerSnapshot> snapshot() const;

  // Read-only views of the state, for the runtimes that embed this one and for tests.
  const std::optional<records::ActiveFocus>& active() const { return active_; }
  const SleepSample& current_sample() const { return current_sample_; }
  const std::optional<SleepSample>& anchor_sample() const { return anchor_sample_; }
  const std::optional<PauseReason>& pending_pause_reason() const { return pending_pause_reason_; }

 private:
  // Either the reason the clocks say the running focus must pause, or the counted seconds of the running
  // segment (before the target limit).
  using ClockVerdict = std::variant<PauseReason, std::int64_t>;

  ClockVerdict clock_check(std::uint64_t mono, time::Timestamp wall) const;
  std::int64_t target_limit(std::int64_t count) const;
  TimerSnapshot make_snapshot(const records::ActiveFocus& focus) const;
  void anchor_clocks(std::uint64_t mono, time::Timestamp wall);
  Result<TimerSnapshot> held_snapshot() const;

  SleepSample current_sample_;
  std::optional<records::ActiveFocus> active_;
  std::optional<SleepSample> anchor_sample_;
  std::optional<std::uint64_t> segment_suspended_ns_;
  std::uint64_t segment_start_mono_ns_ = 0;
  std::uint64_t last_mono_ns_ = 0;
  std::int64_t last_wall_ = 0;
  std::int64_t running_elapsed_sec_ = 0;
  std::uint64_t last_checkpoint_mono_ns_ = 0;
  std::optional<PauseReason> pending_pause_reason_;
};

// ---- Connection-level reads shared by the store's focus methods; they run inside the caller's transaction.

// The task binding of a new focus as stored text: both absent without a task.
struct TaskBinding {
  std::optional<std::string> task_id;
  std::optional<std::string> project_id;
};

// The active focus record with its closed segments in seq order; nothing when no focus is in progress.
Result<std::optional<records::ActiveFocus>> load_active_focus(sqlite::Connection& db);
// Where a new segment asked to begin at `start` may begin without overlapping finished sessions: unchanged, or
// moved to the end of a session that ends 1 or 2 s after it; Overlap "focus session" for a session ending 3 s or
// more after it, or for any session that begins after it (the wall clock was set back).
Result<time::Timestamp> resolve_non_overlapping_start(sqlite::Connection& db, time::Timestamp start);
// The task's id and its project; NotFound "task" for an unknown task.
Result<TaskBinding> resolve_task_binding(sqlite::Connection& db, const std::optional<Uuid>& task_id);
// The settlement receipt of a logical id; nothing when it was never settled.
Result<std::optional<FocusSettlement>> load_settlement(sqlite::Connection& db, const Uuid& logical_id);

}  // namespace tesmo_core::timer
