#include "tesmo_core/timer.hpp"

#include <algorithm>

#include "tesmo_core/store.hpp"

namespace tesmo_core::timer {
namespace {

constexpr std::uint64_t kNsPerSec = 1'000'000'000;
// A gap between ticks longer than this means the process did not run: the machine slept (or was stopped).
constexpr std::uint64_t kShortGapNs = 3'000'000'000;
// With reliable suspended-time readings a sleep shows up there; only a much longer gap counts by itself.
constexpr std::uint64_t kLongGapNs = 10'999'999'999;
// Suspended time that moved by more than this since the segment began means the machine slept.
constexpr std::uint64_t kSuspendDriftNs = 100'000'000;
// The wall clock may stray this many seconds from the monotonic clock (or step back) without counting as a fault.
constexpr std::int64_t kWallToleranceSec = 2;
// A wall-clock step forward longer than this between ticks means the machine slept.
constexpr std::int64_t kWallSleepSec = 10;
constexpr std::uint64_t kCheckpointAfterNs = kCheckpointIntervalSec * kNsPerSec - 1;

Error no_active_focus() { return Error::not_found("active focus"); }

}  // namespace

void FocusTimerRuntime::observe_sleep(const SleepSample& sample) {
  current_sample_ = sample;
  if (!anchor_sample_ || pending_pause_reason_) return;
  if (anchor_sample_->wake_generation != sample.wake_generation) {
    pending_pause_reason_ = PauseReason::Sleep;
    return;
  }
  if (segment_suspended_ns_ && sample.suspended_ns) {
    const std::uint64_t a = *segment_suspended_ns_;
    const std::uint64_t b = *sample.suspended_ns;
    const std::uint64_t drift = a > b ? a - b : b - a;
    if (drift > kSuspendDriftNs) pending_pause_reason_ = PauseReason::Sleep;
  }
}

FocusTimerRuntime::ClockVerdict FocusTimerRuntime::clock_check(std::uint64_t mono, time::Timestamp wall) const {
  // Spelled as PauseReason values: a bare enumerator would convert to the count alternative instead.
  const ClockVerdict anomaly{std::in_place_index<0>, PauseReason::ClockAnomaly};
  const ClockVerdict sleep{std::in_place_index<0>, PauseReason::Sleep};
  if (mono < last_mono_ns_) return anomaly;
  const std::uint64_t gap = mono - last_mono_ns_;
  const std::int64_t wall_delta = wall.seconds() - last_wall_;
  const auto mono_delta = static_cast<std::int64_t>(gap / kNsPerSec);
  if (wall_delta < -kWallToleranceSec) return anomaly;
  const std::int64_t disagreement = wall_delta - mono_delta;
  if (disagreement > kWallToleranceSec || disagreement < -kWallToleranceSec) return anomaly;
  const bool readings_present = anchor_sample_->suspended_ns.has_value() && current_sample_.suspended_ns.has_value();
  if (!readings_present) {
    if (gap > kShortGapNs) return sleep;
  } else {
    if (gap > kShortGapNs && !segment_suspended_ns_) return sleep;
    if (gap > kLongGapNs) return sleep;
  }
  if (wall_delta > kWallSleepSec) return sleep;
  const std::uint64_t since_segment = mono >= segment_start_mono_ns_ ? mono - segment_start_mono_ns_ : 0;
  return std::max(running_elapsed_sec_, static_cast<std::int64_t>(since_segment / kNsPerSec));
}

std::int64_t FocusTimerRuntime::target_limit(std::int64_t count) const {
  if (!active_ || !active_->target_sec) return count;
  const std::int64_t left = std::max<std::int64_t>(0, *active_->target_sec - active_->confirmed_segments_sec());
  return std::min(count, left);
}

TimerSnapshot FocusTimerRuntime::make_snapshot(const records::ActiveFocus& focus) const {
  std::int64_t running = anchor_sample_ ? running_elapsed_sec_ : 0;
  running = target_limit(running);
  TimerSnapshot snap;
  snap.focus = focus;
  snap.elapsed_sec = focus.confirmed_segments_sec() + running;
  snap.checkpoint_interval_sec = kCheckpointIntervalSec;
  return snap;
}

std::optional<TimerSnapshot> FocusTimerRuntime::snapshot() const {
  if (!active_) return std::nullopt;
  return make_snapshot(*active_);
}

Result<TimerSnapshot> FocusTimerRuntime::held_snapshot() const {
  if (!active_) return std::unexpected(no_active_focus());
  return make_snapshot(*active_);
}

void FocusTimerRuntime::anchor_clocks(std::uint64_t mono, time::Timestamp wall) {
  pending_pause_reason_.reset();
  anchor_sample_ = current_sample_;
  segment_suspended_ns_ = current_sample_.suspended_ns;
  segment_start_mono_ns_ = mono;
  last_mono_ns_ = mono;
  last_checkpoint_mono_ns_ = mono;
  last_wall_ = wall.seconds();
  running_elapsed_sec_ = 0;
}

Result<TimerSnapshot> FocusTimerRuntime::start(store::Store& store, std::optional<Uuid> task_id,
                                               std::uint64_t mono, time::Timestamp wall) {
  return start_countdown(store, task_id, mono, wall, std::nullopt);
}

Result<TimerSnapshot> FocusTimerRuntime::start_countdown(store::Store& store, std::optional<Uuid> task_id,
                                                         std::uint64_t mono, time::Timestamp wall,
                                                         std::optional<std::int64_t> target_sec) {
  auto started = store.start_active_focus_with_target(task_id, wall, target_sec);
  if (!started) return std::unexpected(started.error());
  active_ = std::move(*started);
  anchor_clocks(mono, wall);
  return held_snapshot();
}

Result<TimerSnapshot> FocusTimerRuntime::resume(store::Store& store, std::uint64_t mono, time::Timestamp wall) {
  if (!active_) return std::unexpected(no_active_focus());
  auto resumed = store.resume_active_focus(active_->logical_session_id, wall);
  if (!resumed) return std::unexpected(resumed.error());
  active_ = std::move(*resumed);
  anchor_clocks(mono, wall);
  return held_snapshot();
}

Result<TickOutcome> FocusTimerRuntime::tick(store::Store& store, std::uint64_t mono, time::Timestamp wall) {
  if (!active_) return TickOutcome{TickOutcome::NoFocus{}};
  if (active_->status == ActiveFocusStatus::Paused) return TickOutcome{TickOutcome::NotRunning{}};

  if (!anchor_sample_) {
    // A running record this runtime never anchored (for instance one written by another runtime): its time since
    // the last checkpoint cannot be vouched for, so it is closed there and left for the person to acknowledge.
    auto paused = store.pause_active_focus(active_->logical_session_id, 0, PauseReason::ClockAnomaly, true,
                                           wall);
    if (!paused) return std::unexpected(paused.error());
    active_ = std::move(*paused);
    pending_pause_reason_.reset();
    return TickOutcome{TickOutcome::AutoPaused{make_snapshot(*active_), PauseReason::ClockAnomaly}};
  }

  std::optional<PauseReason> reason = pending_pause_reason_;
  std::int64_t running = 0;
  if (!reason) {
    const ClockVerdict verdict = clock_check(mono, wall);
    if (const auto* r = std::get_if<PauseReason>(&verdict)) {
      reason = *r;
    } else {
      running = std::get<std::int64_t>(verdict);
    }
  }
  if (reason) {
    pending_pause_reason_ = reason;
    auto paused = pause(store, *reason, true, mono, wall);
    if (!paused) return std::unexpected(paused.error());
    return TickOutcome{TickOutcome::AutoPaused{std::move(*paused), *reason}};
  }

  anchor_sample_ = current_sample_;
  last_mono_ns_ = mono;
  last_wall_ = wall.seconds();
  running_elapsed_sec_ = target_limit(running);

  bool checkpointed = false;
  const std::uint64_t since_checkpoint = mono >= last_checkpoint_mono_ns_ ? mono - last_checkpoint_mono_ns_ : 0;
  if (since_checkpoint > kCheckpointAfterNs) {
    auto saved = store.checkpoint_active_focus(active_->logical_session_id, running_elapsed_sec_, wall);
    if (!saved) return std::unexpected(saved.error());
    active_ = std::move(*saved);
    last_checkpoint_mono_ns_ = mono;
    checkpointed = true;
  }
  return TickOutcome{TickOutcome::Running{active_->confirmed_segments_sec() + running_elapsed_sec_, checkpointed}};
}

Result<TimerSnapshot> FocusTimerRuntime::pause(store::Store& store, PauseReason reason,
                                               bool needs_recovery_ack, std::uint64_t mono, time::Timestamp wall) {
  if (!active_) return std::unexpected(no_active_focus());
  std::int64_t count = 0;
  if (anchor_sample_) {
    if (pending_pause_reason_) {
      reason = *pending_pause_reason_;
      count = running_elapsed_sec_;
      needs_recovery_ack = true;
    } else {
      const ClockVerdict verdict = clock_check(mono, wall);
      if (const auto* r = std::get_if<PauseReason>(&verdict)) {
        pending_pause_reason_ = *r;
        reason = *r;
        count = running_elapsed_sec_;
        needs_recovery_ack = true;
      } else {
        count = std::get<std::int64_t>(verdict);
      }
    }
  }
  auto paused = store.pause_active_focus(active_->logical_session_id, count, reason, needs_recovery_ack, wall);
  if (!paused) return std::unexpected(paused.error());
  anchor_sample_.reset();
  pending_pause_reason_.reset();
  active_ = std::move(*paused);
  return held_snapshot();
}

Result<FocusSettlement> FocusTimerRuntime::finish(store::Store& store,
                                                  std::optional<Uuid> logical_session_id,
                                                  std::uint64_t mono, time::Timestamp wall) {
  return finish_with_notice(store, logical_session_id, mono, wall, false);
}

Result<FocusSettlement> FocusTimerRuntime::finish_with_notice(store::Store& store,
                                                              std::optional<Uuid> logical_session_id,
                                                              std::uint64_t mono, time::Timestamp wall,
                                                              bool with_notice) {
  if (!logical_session_id && !active_) return std::unexpected(no_active_focus());
  const Uuid id = logical_session_id ? *logical_session_id : active_->logical_session_id;
  const bool holds_it = active_ && active_->logical_session_id == id;

  std::int64_t running = 0;
  if (holds_it && active_->status == ActiveFocusStatus::Running && anchor_sample_) {
    if (pending_pause_reason_) {
      running = running_elapsed_sec_;
    } else {
      const ClockVerdict verdict = clock_check(mono, wall);
      if (const auto* r = std::get_if<PauseReason>(&verdict)) {
        pending_pause_reason_ = *r;
        running = running_elapsed_sec_;
      } else {
        running = std::get<std::int64_t>(verdict);
      }
    }
  }
  auto settled = store.settle_focus(id, running, wall, with_notice);
  if (!settled) return std::unexpected(settled.error());
  if (holds_it) {
    active_.reset();
    anchor_sample_.reset();
    pending_pause_reason_.reset();
  }
  return settled;
}

Result<void> FocusTimerRuntime::discard(store::Store& store) {
  if (!active_) return std::unexpected(no_active_focus());
  auto removed = store.discard_active_focus(active_->logical_session_id);
  if (!removed) return std::unexpected(removed.error());
  active_.reset();
  anchor_sample_.reset();
  pending_pause_reason_.reset();
  return {};
}

Result<TimerSnapshot> FocusTimerRuntime::acknowledge_recovery(store::Store& store) {
  if (!active_) return std::unexpected(no_active_focus());
  auto acknowledged = store.acknowledge_active_focus_recovery(active_->logical_session_id);
  if (!acknowledged) return std::unexpected(acknowledged.error());
  active_ = std::move(*acknowledged);
  return held_snapshot();
}

Result<std::optional<TimerSnapshot>> FocusTimerRuntime::attach_on_startup(store::Store& store, time::Timestamp now) {
  auto recovered = store.recover_active_focus_on_startup(now);
  if (!recovered) return std::unexpected(recovered.error());
  active_ = std::move(*recovered);
  anchor_sample_.reset();
  pending_pause_reason_.reset();
  return snapshot();
}

Result<std::optional<TimerSnapshot>> FocusTimerRuntime::sync_with_clocks(store::Store& store, std::uint64_t mono,
                                                                          time::Timestamp wall) {
  if (active_ && active_->status == ActiveFocusStatus::Running) {
    auto ticked = tick(store, mono, wall);
    if (!ticked) return std::unexpected(ticked.error());
  }
  return snapshot();
}

}  // namespace tesmo_core::timer
