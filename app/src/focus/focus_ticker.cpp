#include "focus/focus_ticker.hpp"

#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include <fmt/format.h>

#include "focus/focus_dtos.hpp"
#include "i18n/i18n.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/events.hpp"
#include "runtime/local_trace.hpp"
#include "notify/reminders.hpp"
#include "runtime/thread_name.hpp"

namespace tesmo {

namespace timer = tesmo_core::timer;
using tesmo_core::Uuid;

namespace {

// A reminder the timer pass hands out after the lock.
struct BeatReminder {
  std::string kind;
  std::string title;
  std::string body;
};

// What one timer pass collects under the lock and delivers after it.
struct TickBatch {
  std::function<void()> tray;
  std::optional<ActiveFocusDto> focus;
  std::optional<nlohmann::ordered_json> pomodoro;
  std::optional<BeatReminder> reminder;
  bool state_changed = false;
};

BeatReminder reminder_of(std::string_view kind, std::string_view title, std::string_view body) {
  return {std::string(kind), i18n::tr_current_params(title, {}), i18n::tr_current_params(body, {})};
}

std::string debug_id(const std::optional<tesmo_core::ActiveFocus>& focus) {
  return focus ? fmt::format("Some({})", focus->logical_session_id.text()) : std::string("None");
}

}  // namespace

FocusTicker::FocusTicker(SharedState& state, Platform platform, SharedFlag rest_sleep, FocusTickerHooks hooks)
    : state_(&state),
      core_(state.core),
      platform_(platform),
      shutdown_(state.shutdown),
      rest_sleep_(std::move(rest_sleep)),
      hooks_(std::move(hooks)) {
  if (!hooks_.route_completion_notice) {
    hooks_.route_completion_notice = [platform = platform_](const Uuid& id, bool sound, bool notification) mutable {
      route_completion_notice(platform, id, sound, notification);
    };
  }
  if (!hooks_.deliver_reminder) {
    hooks_.deliver_reminder = [platform = platform_, state = state_](const std::string& kind, const std::string& title,
                                                                      const std::string& body) mutable {
      deliver_reminder(platform, state, kind, title, body);
    };
  }
  // The flag object is shared and never replaced, so the ticker reads it without the lock from here on.
  if (auto guard = core_->lock()) timer_flag_ = (*guard)->timer_running_flag;
  timebase_ = platform_.clocks.timebase();
  if (timebase_ && timebase_->denom == 0) timebase_.reset();
  std::uint64_t start = steady_now_ns();
  quiet_until_ns_ = start;
  next_notice_check_ns_ = start;
}

std::function<void()> FocusTicker::take_tray_redraw(AppCore& core) {
  return state_->take_tray_redraw ? state_->take_tray_redraw(core) : std::function<void()>{};
}

std::uint64_t FocusTicker::steady_now_ns() {
  std::uint64_t ticks = platform_.clocks.continuous_ticks();
  return timebase_ ? ticks_to_ns(ticks, *timebase_).value_or(ticks) : ticks;
}

void FocusTicker::run() {
  while (!shutdown_->load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    if (shutdown_->load(std::memory_order_acquire)) break;
    // An escaping exception would end the whole program; a failed beat is dropped and the next one runs.
    try {
      beat();
    } catch (const std::exception& e) {
      platform_.console.write(fmt::format("Tesmo focus ticker error: {}\n", e.what()));
    } catch (...) {
      platform_.console.write("Tesmo focus ticker error: unknown failure\n");
    }
  }
}

void FocusTicker::beat() {
  if (rest_sleep_ && rest_sleep_->exchange(false)) {
    if (hooks_.finish_rest_after_sleep) hooks_.finish_rest_after_sleep();
    idle_armed_ = false;
  }
  if (hooks_.rest_tick) hooks_.rest_tick();
  if (hooks_.refresh_devices) hooks_.refresh_devices();
  take_idle_answer();
  idle_prompt();
  notice_check();
  timer_pass();
}

void FocusTicker::take_idle_answer() {
  std::optional<bool> answer;
  {
    std::lock_guard lock(idle_answers_->mutex);
    if (!idle_answers_->answers.empty()) {
      answer = idle_answers_->answers.front();
      idle_answers_->answers.pop_front();
    }
  }
  if (!answer) return;
  quiet_until_ns_ = steady_now_ns() + kIdleQuietNs;
  idle_request_pending_ = false;
  if (*answer) idle_armed_ = false;
}

void FocusTicker::idle_prompt() {
  std::uint32_t idle_minutes = 0;
  {
    auto guard = core_->try_lock();
    if (!guard) return;
    idle_minutes = (*guard)->rest_preferences.idle_minutes;
  }
  if (idle_minutes == 0) {
    idle_armed_ = false;
    return;
  }
  std::optional<double> reported = hooks_.idle_seconds ? hooks_.idle_seconds() : std::nullopt;
  std::uint64_t idle_sec = 0;
  if (reported && std::isfinite(*reported) && *reported >= 0) idle_sec = static_cast<std::uint64_t>(*reported);
  if (idle_sec < 3) idle_armed_ = true;

  bool timer_running = timer_flag_ && timer_flag_->load(std::memory_order_relaxed);
  bool wanted = idle_armed_ && idle_sec >= static_cast<std::uint64_t>(idle_minutes) * 60 && !timer_running;
  if (idle_request_pending_ || !wanted) return;
  if (steady_now_ns() < quiet_until_ns_) return;

  local_trace::event("idle_attempt", fmt::format("threshold_min={}", idle_minutes));
  idle_request_pending_ = true;
  auto answers = idle_answers_;
  auto answer = [answers](bool opened) {
    std::lock_guard lock(answers->mutex);
    answers->answers.push_back(opened);
  };
  bool posted = hooks_.request_idle_rest && hooks_.request_idle_rest(answer);
  if (!posted) answer(false);
}

void FocusTicker::notice_check() {
  std::uint64_t now = steady_now_ns();
  if (now < next_notice_check_ns_) return;
  next_notice_check_ns_ = now + kNoticeCheckPeriodNs;

  auto guard = core_->try_lock();
  if (!guard) return;
  AppCore& app = **guard;
  if (!app.store) return;
  auto pending = app.notice_answers.pending_completion_notice(*app.store);
  if (!pending) return;

  std::optional<std::uint8_t> level;
  if (*pending) {
    if (last_seen_notice_ != **pending) {
      hooks_.route_completion_notice(**pending, app.reminder_sound_enabled, app.reminder_system_notification_enabled);
    }
    level = 2;
  } else if (app.wellness_config.enabled && app.wellness_config.todo_remind) {
    if (auto wall = wall_now(platform_.clocks)) {
      if (auto due = app.notice_answers.next_due_reminder(*app.store, *wall)) level = due->has_value() ? 1 : 0;
    }
  } else {
    level = 0;
  }
  if (level && *level != app.tray_attention) {
    app.tray_attention = *level;
    if (auto redraw = take_tray_redraw(app)) redraw();
  }
  guard->unlock();
  last_seen_notice_ = *pending;
}

void FocusTicker::timer_pass() {
  if (!timer_flag_ || !timer_flag_->load(std::memory_order_relaxed)) return;
  auto guard = core_->lock();
  if (!guard) return;
  AppCore& app = **guard;
  auto wall = wall_now(platform_.clocks);
  if (!wall) return;

  auto pomodoro_running = [&] { return app.pomodoro.running(); };
  bool was_running = pomodoro_running();
  std::uint64_t mono = app.sample_timer_clock();
  bool pomodoro_changed = was_running && !pomodoro_running();
  TickBatch batch;
  batch.state_changed = pomodoro_changed;

  if (local_trace::enabled()) {
    std::optional<tesmo_core::ActiveFocus> stored;
    if (app.store) {
      if (auto read = app.store->get_active_focus()) stored = std::move(*read);
    }
    local_trace::event("timer_tick", fmt::format("id={} mono_ns={} wall={}", debug_id(stored), mono, wall->seconds()));
  }

  bool focus_changed = false;
  const auto& active = app.focus_timer.active();
  if (active && active->status == tesmo_core::ActiveFocusStatus::Running && app.store) {
    auto ticked = app.focus_timer.tick(*app.store, mono, *wall);
    if (!ticked) {
      platform_.console.write(fmt::format("Tesmo focus ticker error: {}\n", ticked.error().message()));
    } else if (const auto* running = ticked->get_if<timer::TickOutcome::Running>()) {
      if (running->checkpointed) local_trace::event("checkpoint", fmt::format("elapsed_sec={}", running->elapsed_sec));
      focus_changed = true;
    } else if (const auto* paused = ticked->get_if<timer::TickOutcome::AutoPaused>()) {
      local_trace::event("focus_paused",
                         fmt::format("id={} reason={} elapsed_sec={}", paused->snapshot.focus.logical_session_id.text(),
                                     paused->reason.name(), paused->snapshot.elapsed_sec));
      focus_changed = true;
      batch.state_changed = true;
    }
  }

  if (pomodoro_running() && app.store) {
    bool in_work = app.pomodoro.phase == pomodoro::PomodoroPhase::Work;
    auto outcome = hooks_.tick_pomodoro ? hooks_.tick_pomodoro(app, mono, *wall) : app.pomodoro.tick(*app.store, mono, *wall);
    if (!outcome) {
      if (!phase_error_latch_) {
        platform_.console.write(fmt::format("Tesmo pomodoro ticker error: {}\n", outcome.error()));
        batch.reminder = reminder_of("phase_error", kPhaseErrorTitle, kPhaseErrorBody);
      }
      phase_error_latch_ = true;
      pomodoro_changed = true;
    } else if (*outcome == pomodoro::PomodoroTickOutcome::Ticked) {
      pomodoro_changed = true;
      phase_error_latch_ = false;
    } else if (*outcome == pomodoro::PomodoroTickOutcome::Settled) {
      if (in_work) {
        next_notice_check_ns_ = steady_now_ns();
        app.tray_attention = 2;
        if (auto pending = app.store->pending_completion_notice(); pending && *pending) {
          if (last_seen_notice_ != **pending) {
            hooks_.route_completion_notice(**pending, app.reminder_sound_enabled,
                                           app.reminder_system_notification_enabled);
            last_seen_notice_ = **pending;
          }
        }
        local_trace::event("work_settled", fmt::format("wall={}", wall->seconds()));
      } else {
        batch.reminder = reminder_of("phase_complete", kPhaseCompleteTitle, kPhaseCompleteBody);
      }
      phase_error_latch_ = false;
      batch.state_changed = true;
      pomodoro_changed = true;
    }
  }

  app.refresh_timer_running_flag();
  if (!focus_changed && !pomodoro_changed) return;

  if (focus_changed && app.store) {
    if (auto snapshot = app.focus_timer.snapshot()) batch.focus = snapshot_to_dto(std::move(*snapshot), *app.store);
  }
  if (pomodoro_changed && app.store) {
    batch.pomodoro = nlohmann::ordered_json(app.pomodoro.to_dto(*app.store, mono, *wall));
  }
  batch.tray = take_tray_redraw(app);
  guard->unlock();

  if (batch.tray) batch.tray();
  if (batch.focus) emit_timer_tick(platform_.events, *batch.focus);
  if (batch.pomodoro) emit_pomodoro_tick(platform_.events, *batch.pomodoro);
  if (batch.reminder) {
    hooks_.deliver_reminder(batch.reminder->kind, batch.reminder->title, batch.reminder->body);
  } else if (batch.focus && batch.focus->status == "running" && batch.focus->elapsed_sec >= 1 &&
             batch.focus->elapsed_sec % kFlowMilestoneSec == 0) {
    std::string minutes = std::to_string(batch.focus->elapsed_sec / 60);
    hooks_.deliver_reminder("flow_milestone", i18n::tr_current_params(kFlowMilestoneTitle, {{"minutes", minutes}}),
                            i18n::tr_current_params(kFlowMilestoneBody, {}));
  }
  if (batch.state_changed) notify_windows(platform_.events);
}

bool start_focus_ticker(SharedState& state, Platform platform, SharedFlag rest_sleep, FocusTickerHooks hooks) {
  try {
    auto ticker = std::make_shared<FocusTicker>(state, platform, std::move(rest_sleep), std::move(hooks));
    std::thread([ticker] {
      set_current_thread_name("tesmo-focus-ticker");
      ticker->run();
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesmo
