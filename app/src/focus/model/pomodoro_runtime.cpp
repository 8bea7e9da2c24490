#include "focus/model/pomodoro_runtime.hpp"

#include <algorithm>
#include <limits>

#include "tesmo_core/store.hpp"

namespace tesmo::pomodoro {

namespace store = tesmo_core::store;
namespace timer = tesmo_core::timer;
using tesmo_core::ActiveFocusStatus;
using tesmo_core::PauseReason;
using tesmo_core::Uuid;
using tesmo_core::time::Timestamp;

namespace {

constexpr std::uint64_t kNsPerSec = 1'000'000'000;

std::string core_message(const tesmo_core::Error& error) { return error.message(); }

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void append_once(std::vector<Uuid>& ids, const Uuid& id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

PomodoroRuntime::PomodoroRuntime(PomodoroConfigDto configuration) : config(clamp_config(configuration)) {
  target_sec = static_cast<std::int64_t>(config.work_minutes) * 60;
}

PomodoroRuntime PomodoroRuntime::fresh(store::Store& store) { return PomodoroRuntime(load_config(store)); }

PomodoroConfigDto PomodoroRuntime::load_config(store::Store& store) {
  auto stored = store.get_metadata(kConfigKey);
  if (!stored || !stored->has_value()) return PomodoroConfigDto{};
  auto parsed = parse_pomodoro_config(**stored);
  if (!parsed) return PomodoroConfigDto{};
  return clamp_config(*parsed);
}

std::int64_t PomodoroRuntime::phase_minutes_sec(PomodoroPhase of) const {
  switch (of) {
    case PomodoroPhase::ShortBreak:
      return static_cast<std::int64_t>(config.short_break_minutes) * 60;
    case PomodoroPhase::LongBreak:
      return static_cast<std::int64_t>(config.long_break_minutes) * 60;
    case PomodoroPhase::Idle:
    case PomodoroPhase::Work:
      break;
  }
  return static_cast<std::int64_t>(config.work_minutes) * 60;
}

void PomodoroRuntime::stop_break_clock() {
  break_clock_running = false;
  break_clock_started_ns = 0;
}

void PomodoroRuntime::attach_task(const Uuid& task_id) {
  bound_task_id = task_id;
  append_once(attached_task_ids, task_id);
}

void PomodoroRuntime::detach_task(const std::optional<Uuid>& task_id) {
  if (!task_id) {
    bound_task_id.reset();
    return;
  }
  std::erase(attached_task_ids, *task_id);
  if (bound_task_id == task_id) {
    if (attached_task_ids.empty()) {
      bound_task_id.reset();
    } else {
      bound_task_id = attached_task_ids.front();
    }
  }
}

PomodoroResult<void> PomodoroRuntime::save_config(store::Store& store, const PomodoroConfigDto& requested) {
  const PomodoroConfigDto clamped = clamp_config(requested);
  auto text = encode_pomodoro_config(clamped);
  if (!text) return std::unexpected(std::string("invalid:pomodoro_config"));
  if (!store.set_metadata(kConfigKey, *text)) return std::unexpected(std::string("storage_error"));
  config = clamped;
  if (status == PomodoroStatus::Idle) target_sec = phase_minutes_sec(PomodoroPhase::Work);
  return {};
}

PomodoroResult<void> PomodoroRuntime::start_phase(store::Store& store, PomodoroPhase requested,
                                                  const std::optional<Uuid>& task_id, std::uint64_t mono,
                                                  Timestamp wall) {
  if (status == PomodoroStatus::Running || status == PomodoroStatus::Paused) {
    return std::unexpected(std::string("active_focus_exists"));
  }
  const PomodoroPhase next = requested == PomodoroPhase::Idle ? PomodoroPhase::Work : requested;
  Uuid new_id;
  if (next == PomodoroPhase::Work) {
    const std::optional<Uuid> against = task_id ? task_id : bound_task_id;
    auto started = timer.start_countdown(store, against, mono, wall, phase_minutes_sec(PomodoroPhase::Work));
    if (!started) return std::unexpected(core_message(started.error()));
    new_id = started->focus.logical_session_id;
  } else {
    new_id = Uuid::generate_v4();
  }
  phase_id = new_id;
  phase = next;
  status = PomodoroStatus::Running;
  target_sec = phase_minutes_sec(next);
  elapsed_sec = 0;
  break_clock_running = true;
  break_clock_started_ns = mono;
  last_completed_phase.reset();
  pause_reason.reset();
  if (task_id) attach_task(*task_id);
  return {};
}

std::int64_t PomodoroRuntime::current_elapsed_sec(std::uint64_t mono) const {
  if (is_break(phase)) {
    std::int64_t running_part = 0;
    if (status == PomodoroStatus::Running && break_clock_running && mono >= break_clock_started_ns) {
      running_part = static_cast<std::int64_t>((mono - break_clock_started_ns) / kNsPerSec);
    }
    return std::min(std::max<std::int64_t>(target_sec, 0), elapsed_sec + running_part);
  }
  const auto snapshot = timer.snapshot();
  const std::int64_t value = snapshot ? snapshot->elapsed_sec : elapsed_sec;
  return std::min(target_sec, value);
}

PomodoroResult<PomodoroTickOutcome> PomodoroRuntime::settle_phase(store::Store& store, std::uint64_t mono,
                                                                  Timestamp wall, bool natural) {
  if (status != PomodoroStatus::Running && status != PomodoroStatus::Paused) return PomodoroTickOutcome::Unchanged;
  const bool completed = natural || current_elapsed_sec(mono) >= target_sec;
  const PomodoroPhase ended = phase;

  if (ended == PomodoroPhase::Work || ended == PomodoroPhase::Idle) {
    auto settled = timer.finish_with_notice(store, std::nullopt, mono, wall, completed);
    if (!settled) {
      const tesmo_core::Error& error = settled.error();
      if (error.kind() == tesmo_core::Error::CompletionNoticeWrite && phase_id) {
        // The core rolled the whole settlement back: the phase goes on as it was and is tried again later.
        retry_guard = RetryGuard{*phase_id, saturating_add(mono, kRetryGuardNs)};
        return std::unexpected(core_message(error));
      }
      (void)timer.pause(store, PauseReason::User, true, mono, wall);
      status = PomodoroStatus::Paused;
      pause_reason = PauseReason::User;
      return std::unexpected(core_message(error));
    }
  }

  const std::uint32_t rounds = config.rounds_per_long_break;
  PomodoroPhase next = PomodoroPhase::Work;
  switch (ended) {
    case PomodoroPhase::Idle:
    case PomodoroPhase::Work:
      next = round_index >= rounds ? PomodoroPhase::LongBreak : PomodoroPhase::ShortBreak;
      break;
    case PomodoroPhase::ShortBreak:
      round_index = rounds == 0 ? 1 : (round_index % rounds) + 1;
      break;
    case PomodoroPhase::LongBreak:
      round_index = 1;
      break;
  }

  phase_id.reset();
  retry_guard.reset();
  last_completed_phase = ended;
  elapsed_sec = 0;
  stop_break_clock();
  pause_reason.reset();
  phase = next;
  target_sec = phase_minutes_sec(next);
  status = PomodoroStatus::AwaitingNext;

  const bool auto_start = is_break(next) ? config.auto_start_break : config.auto_start_work;
  if (auto_start) {
    if (auto started = start_phase(store, next, bound_task_id, mono, wall); !started) {
      pause_reason = PauseReason::User;
      return std::unexpected(std::move(started.error()));
    }
  }
  return PomodoroTickOutcome::Settled;
}

PomodoroResult<void> PomodoroRuntime::skip_pending_break() {
  if (status != PomodoroStatus::AwaitingNext || !is_break(phase)) {
    return std::unexpected(std::string("no_pending_pomodoro_break"));
  }
  const std::uint32_t rounds = config.rounds_per_long_break;
  if (phase == PomodoroPhase::ShortBreak) {
    round_index = rounds == 0 ? 1 : (round_index % rounds) + 1;
  } else {
    round_index = 1;
  }
  phase = PomodoroPhase::Work;
  target_sec = phase_minutes_sec(PomodoroPhase::Work);
  return {};
}

PomodoroResult<PomodoroTickOutcome> PomodoroRuntime::tick(store::Store& store, std::uint64_t mono, Timestamp wall) {
  if (status != PomodoroStatus::Running) return PomodoroTickOutcome::Unchanged;
  if (phase == PomodoroPhase::Work) {
    auto ticked = timer.tick(store, mono, wall);
    if (!ticked) return std::unexpected(core_message(ticked.error()));
    if (const auto* paused = ticked->get_if<timer::TickOutcome::AutoPaused>()) {
      status = PomodoroStatus::Paused;
      elapsed_sec = paused->snapshot.elapsed_sec;
      pause_reason = paused->reason;
      return PomodoroTickOutcome::Ticked;
    }
  }
  if (current_elapsed_sec(mono) < target_sec) return PomodoroTickOutcome::Ticked;
  if (retry_guard && phase_id && mono < retry_guard->until_mono_ns && retry_guard->phase_id == *phase_id) {
    return PomodoroTickOutcome::Unchanged;
  }
  return settle_phase(store, mono, wall, true);
}

PomodoroResult<void> PomodoroRuntime::pause(store::Store& store, PauseReason reason, std::uint64_t mono,
                                            Timestamp wall) {
  if (status != PomodoroStatus::Running) return {};
  PauseReason effective = reason;
  if (phase == PomodoroPhase::Work) {
    auto paused = timer.pause(store, reason, reason != PauseReason::User, mono, wall);
    if (!paused) return std::unexpected(core_message(paused.error()));
    elapsed_sec = paused->elapsed_sec;
    effective = paused->focus.pause_reason.value_or(reason);
  } else {
    elapsed_sec = current_elapsed_sec(mono);
  }
  stop_break_clock();
  status = PomodoroStatus::Paused;
  pause_reason = effective;
  return {};
}

PomodoroResult<void> PomodoroRuntime::resume(store::Store& store, std::uint64_t mono, Timestamp wall) {
  if (status != PomodoroStatus::Paused) return std::unexpected(std::string("invalid:pomodoro not paused"));
  if (phase == PomodoroPhase::Work) {
    const auto& held = timer.active();
    if (held && held->status == ActiveFocusStatus::Running) {
      // The pomodoro was paused but its countdown was not (a settlement that failed half-way): close the
      // running segment first so the resume starts from a paused focus.
      auto paused = timer.pause(store, PauseReason::User, true, mono, wall);
      if (!paused) return std::unexpected(core_message(paused.error()));
    }
    auto resumed = timer.resume(store, mono, wall);
    if (!resumed) return std::unexpected(core_message(resumed.error()));
  }
  break_clock_running = true;
  break_clock_started_ns = mono;
  status = PomodoroStatus::Running;
  pause_reason.reset();
  return {};
}

PomodoroResult<void> PomodoroRuntime::reset(store::Store& store) {
  if (timer.active()) {
    if (auto discarded = timer.discard(store); !discarded) return std::unexpected(core_message(discarded.error()));
  }
  phase_id.reset();
  target_sec = phase_minutes_sec(PomodoroPhase::Work);
  elapsed_sec = 0;
  stop_break_clock();
  phase = PomodoroPhase::Idle;
  status = PomodoroStatus::Idle;
  last_completed_phase.reset();
  pause_reason.reset();
  return {};
}

PomodoroResult<void> PomodoroRuntime::recover(store::Store& store, Timestamp now) {
  auto attached = timer.attach_on_startup(store, now);
  if (!attached) return std::unexpected(core_message(attached.error()));
  if (!attached->has_value()) return {};
  const timer::TimerSnapshot& snapshot = **attached;
  if (!snapshot.focus.target_sec) return std::unexpected(std::string("invalid:countdown target"));
  phase = PomodoroPhase::Work;
  status = PomodoroStatus::Paused;
  phase_id = snapshot.focus.logical_session_id;
  target_sec = *snapshot.focus.target_sec;
  elapsed_sec = snapshot.elapsed_sec;
  pause_reason = snapshot.focus.pause_reason;
  bound_task_id = snapshot.focus.task_id;
  if (bound_task_id) append_once(attached_task_ids, *bound_task_id);
  return {};
}

void PomodoroRuntime::observe_clock_sample(const timer::SleepSample& sample, std::uint64_t mono) {
  timer.observe_sleep(sample);
  const std::optional<ClockSampleMark> previous = last_clock_sample;
  last_clock_sample = ClockSampleMark{sample.wake_generation, mono};
  if (previous && previous->wake_generation != sample.wake_generation && status == PomodoroStatus::Running &&
      is_break(phase)) {
    // The machine slept since the previous sample: the break counts only up to that sample.
    elapsed_sec = current_elapsed_sec(previous->mono_ns);
    stop_break_clock();
    status = PomodoroStatus::Paused;
    pause_reason = PauseReason::Sleep;
  }
}

PomodoroStateDto PomodoroRuntime::to_dto(store::Store& store, std::uint64_t mono, Timestamp wall) const {
  PomodoroStateDto dto;
  if (phase_id) dto.phase_id = phase_id->text();
  dto.phase = std::string(phase_text(phase));
  dto.status = std::string(status_text(status));
  dto.target_sec = target_sec;
  dto.elapsed_sec = current_elapsed_sec(mono);
  dto.remaining_sec = std::max<std::int64_t>(0, dto.target_sec - dto.elapsed_sec);
  dto.round_index = round_index;
  auto completed = store.completed_countdowns_today(wall);
  dto.completed_today = completed ? *completed : 0;
  if (bound_task_id) {
    dto.attached_task_id = bound_task_id->text();
    if (auto ref = task_ref_from_id(store, *bound_task_id)) dto.attached_task_title = ref->title;
  }
  dto.attached_tasks = collect_attached_task_refs(store, attached_task_ids);
  if (pause_reason) dto.pause_reason = std::string(pause_reason->text());
  if (last_completed_phase) dto.last_completed_phase = std::string(phase_text(*last_completed_phase));
  dto.config = config;
  return dto;
}

}  // namespace tesmo::pomodoro
