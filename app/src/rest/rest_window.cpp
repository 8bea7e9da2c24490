#include "rest/rest_window.hpp"

#include <cmath>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <variant>

#include <fmt/format.h>

#include "i18n/i18n.hpp"
#include "notify/reminders.hpp"
#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "runtime/local_trace.hpp"
#include "windows/shell_windows.hpp"

namespace tesmo::rest_window {

namespace {

using OpenResult = std::expected<void, std::string>;

constexpr std::string_view kBusy = "rest_space_busy";

void console_line(Control& control, const std::string& text) { control.platform.console.write(text + "\n"); }

// Whole seconds since the last input; anything that is not a finite number above zero counts as 0.
std::uint64_t whole_idle_seconds(IdleTime& idle) {
  auto seconds = idle.seconds_since_input();
  if (!seconds || !std::isfinite(*seconds) || *seconds <= 0) return 0;
  return static_cast<std::uint64_t>(std::floor(*seconds));
}

// The one-slot channel of the open step. The sending end is shared by the posted step and the presentation's
// answer; when the last copy goes without having sent (the loop dropped the step, the presentation dropped its
// answer), the channel closes and the waiting start stops waiting.
struct OpenChannel {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<OpenResult> value;
  bool closed = false;

  // The result, or nothing when the channel closed without one.
  std::optional<OpenResult> wait() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return value.has_value() || closed; });
    return value;
  }
};

class OpenSender {
 public:
  explicit OpenSender(std::shared_ptr<OpenChannel> channel) : channel_(std::move(channel)) {}
  OpenSender(const OpenSender&) = delete;
  OpenSender& operator=(const OpenSender&) = delete;
  ~OpenSender() {
    std::lock_guard lock(channel_->mutex);
    channel_->closed = true;
    channel_->changed.notify_all();
  }
  // A second send, or one after the channel closed, is dropped.
  void send(OpenResult result) {
    std::lock_guard lock(channel_->mutex);
    if (channel_->value || channel_->closed) return;
    channel_->value = std::move(result);
    channel_->changed.notify_all();
  }

 private:
  std::shared_ptr<OpenChannel> channel_;
};

std::function<void()> tray_redraw(SharedState& state, AppCore& core) {
  return state.take_tray_redraw ? state.take_tray_redraw(core) : std::function<void()>{};
}

// A notification with both texts looked up in the interface language on the main thread.
void post_notification(Platform platform, std::string title, std::string body, bool translate_body) {
  (void)platform.main_thread.post([platform, title = std::move(title), body = std::move(body), translate_body]() mutable {
    const bool english = i18n::current_is_english();
    send_macos_notification(platform, i18n::tr(english, title), translate_body ? i18n::tr(english, body) : body);
  });
}

rest::End end_of(RestExitCause cause) {
  switch (cause) {
    case RestExitCause::shortcut:
      return rest::End::Shortcut;
    case RestExitCause::session_inactive:
      return rest::End::SessionInactive;
    case RestExitCause::screens_slept:
      return rest::End::Sleep;
    case RestExitCause::display_changed:
      return rest::End::DisplayChanged;
  }
  return rest::End::Exited;
}

// The main-thread half of a start: the window policy of an automatic break, then the window.
void open_step(const ControlPtr& control, const std::shared_ptr<OpenSender>& sender, std::uint64_t threshold,
               bool automatic) {
  auto reply = [control, sender, automatic](OpenResult result) {
    local_trace::event("rest_window", fmt::format("automatic={} opened={} global_input_capture=false", automatic,
                                                  result.has_value()));
    // Also undoes a half-entered presentation.
    if (!result) destroy_window(control);
    sender->send(std::move(result));
  };
  if (automatic) {
    const bool allowed = threshold != 0 && can_auto_open(control) &&
                         whole_idle_seconds(control->platform.idle) >= threshold;
    if (!allowed) {
      reply(std::unexpected(std::string(kBusy)));
      return;
    }
  }
  build_window(control, std::move(reply));
}

bool window_focused(Windows& windows, std::string_view label) {
  if (!windows.exists(label)) return false;
  auto focused = windows.is_focused(label);
  return focused && *focused;
}

}  // namespace

std::uint32_t planned_seconds(rest::Kind kind, std::uint32_t short_break_minutes, std::uint32_t long_break_minutes,
                              bool long_break_phase) {
  switch (kind) {
    case rest::Kind::Eye:
      return 20;
    case rest::Kind::Breathe:
      return 12;
    case rest::Kind::Short:
      break;
  }
  const std::uint64_t minutes = long_break_phase ? long_break_minutes : short_break_minutes;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(minutes * 60, UINT32_MAX));
}

std::expected<void, std::string> start(const ControlPtr& control, rest::Kind kind, bool automatic) {
  Control& c = *control;
  if (automatic && c.devices_in_use && c.devices_in_use()) {
    local_trace::event("idle_rejected", "reason=device_occupied");
    return std::unexpected(std::string(kBusy));
  }
  if (c.state == nullptr) return std::unexpected(std::string(kStorageUnavailable));
  auto core = lock_core(*c.state);
  if (!core) return std::unexpected(core.error());
  AppCore& app = **core;
  if (auto opened = app.ensure_open(); !opened) return std::unexpected(opened.error());
  if (app.rest_active()) return std::unexpected(std::string("rest_space_already_running"));
  if (app.rest_recovery_error) return std::unexpected(std::string("rest_space_recovery_pending"));
  auto wall = wall_now(c.platform.clocks);
  if (!wall) return std::unexpected(wall.error());
  const std::uint64_t mono = app.sample_timer_clock();

  if (automatic) {
    const std::uint64_t idle_minutes = app.rest_preferences.idle_minutes;
    const bool admitted = idle_minutes != 0 && whole_idle_seconds(c.platform.idle) >= idle_minutes * 60 &&
                          !app.focus_timer.active().has_value() &&
                          app.pomodoro.status == pomodoro::PomodoroStatus::Idle &&
                          !c.state->panel_modal_open->load(std::memory_order_relaxed);
    if (!admitted) {
      core->unlock();
      local_trace::event("idle_rejected", "reason=session_or_input_policy");
      return std::unexpected(std::string(kBusy));
    }
  }

  const std::uint32_t planned =
      planned_seconds(kind, app.pomodoro.config.short_break_minutes, app.pomodoro.config.long_break_minutes,
                      app.pomodoro.phase == pomodoro::PomodoroPhase::LongBreak);
  if (!app.store) return std::unexpected(std::string(kStorageUnavailable));
  tesmo_core::store::Store& store = *app.store;

  // What runs is paused first; a later failure leaves it paused (the person resumes it).
  const auto& focus = app.focus_timer.active();
  if (focus && focus->status == tesmo_core::ActiveFocusStatus::Running) {
    if (auto paused = app.focus_timer.pause(store, tesmo_core::PauseReason::User, true, mono, *wall); !paused) {
      return std::unexpected(map_core_err(paused.error()));
    }
  }
  if (app.pomodoro.running()) {
    if (auto paused = app.pomodoro.pause(store, tesmo_core::PauseReason::User, mono, *wall); !paused) {
      return std::unexpected(paused.error());
    }
  }
  if (auto begun = app.rest_session.begin(store, kind, planned, app.rest_preferences, automatic, wall->seconds(), mono);
      !begun) {
    app.refresh_timer_running_flag();
    return std::unexpected(begun.error());
  }
  // This break stands for the pomodoro break that waits to start.
  const auto phase = app.pomodoro.phase;
  if (kind == rest::Kind::Short && app.pomodoro.status == pomodoro::PomodoroStatus::AwaitingNext &&
      (phase == pomodoro::PomodoroPhase::ShortBreak || phase == pomodoro::PomodoroPhase::LongBreak)) {
    (void)app.pomodoro.skip_pending_break();
  }
  app.refresh_timer_running_flag();
  auto redraw = tray_redraw(*c.state, app);
  core->unlock();
  if (redraw) redraw();
  notify_windows(c.platform.events);

  std::uint64_t threshold = 0;
  if (automatic) {
    auto again = lock_core(*c.state);
    if (!again) return std::unexpected(again.error());
    threshold = static_cast<std::uint64_t>((*again)->rest_preferences.idle_minutes) * 60;
  }

  auto channel = std::make_shared<OpenChannel>();
  auto sender = std::make_shared<OpenSender>(channel);
  const bool posted = c.platform.main_thread.post(
      [control, sender, threshold, automatic] { open_step(control, sender, threshold, automatic); });
  if (!posted) {
    (void)finish(control, rest::End::WindowError);
    return std::unexpected(main_thread_unavailable_error());
  }
  sender.reset();  // from here the posted step holds the only sending end
  auto result = channel->wait();
  if (!result) {
    (void)finish(control, rest::End::WindowError);
    return std::unexpected(std::string("rest_space_unavailable"));
  }
  if (!*result) {
    (void)finish(control, rest::End::WindowError);
    return std::unexpected(result->error());
  }
  return {};
}

std::expected<void, std::string> finish(const ControlPtr& control, rest::End end) {
  Control& c = *control;
  if (c.state == nullptr) return {};
  auto core = lock_core(*c.state);
  if (!core) return std::unexpected(core.error());
  AppCore& app = **core;
  if (app.store && app.rest_session.held()) {
    local_trace::event("rest_exit",
                       fmt::format("id={} reason={}", app.rest_session.held()->id.text(), rest::trace_name(end)));
    const std::uint64_t mono = app.sample_timer_clock();
    if (auto ended = app.rest_session.finish(*app.store, end, mono); !ended) return std::unexpected(ended.error());
  }
  auto redraw = tray_redraw(*c.state, app);
  core->unlock();
  if (redraw) redraw();
  notify_windows(c.platform.events);
  return {};
}

void tick(const ControlPtr& control) {
  Control& c = *control;
  if (c.state == nullptr) return;
  auto core = c.state->core->lock();
  if (!core) return;
  AppCore& app = **core;
  if (!app.rest_session.held() || !app.store) return;
  const std::uint64_t mono = app.sample_timer_clock();
  auto report = app.rest_session.tick(*app.store, mono);
  const bool finished = report && std::holds_alternative<rest::TickFinished>(*report);
  const bool ended_pending = app.rest_session.held() && app.rest_session.held()->end.has_value();
  std::function<void()> redraw;
  if (finished || ended_pending) redraw = tray_redraw(*c.state, app);
  core->unlock();
  if (redraw) redraw();

  if (!report) {
    if (ended_pending) {
      console_line(c, "Tesmo rest journal pending: " + report.error());
      destroy_window(control);
    } else {
      console_line(c, "Tesmo rest checkpoint pending: " + report.error());
    }
    return;
  }
  if (const auto* progress = std::get_if<rest::TickProgress>(&*report)) {
    emit_event_to(c.platform.events, kWindowLabel, "tesmo://rest-tick", nlohmann::ordered_json(progress->state));
  } else if (const auto* done = std::get_if<rest::TickFinished>(&*report)) {
    const rest::End end = done->state.end.value_or(rest::End::Completed);
    local_trace::event("rest_finished",
                       fmt::format("id={} reason=Some({})", done->state.id.text(), rest::trace_name(end)));
    destroy_window(control);
    // The main window and the panel follow state-changed only: without it they would keep showing the break.
    notify_windows(c.platform.events);
  }
}

std::expected<void, std::string> stop_with_reason(const ControlPtr& control, rest::End end) {
  Control& c = *control;
  if (!c.platform.main_thread.post([control] { destroy_window_on_main(control); })) {
    return std::unexpected(main_thread_unavailable_error());
  }
  if (auto done = finish(control, end); !done) {
    post_notification(c.platform, "Tesmo · Rest record pending", "Tesmo will keep this rest record and retry.", true);
    return std::unexpected(done.error());
  }
  return {};
}

void request_native_exit(const ControlPtr& control, rest::End end) {
  if (control->spawn) (void)control->spawn([control, end] { (void)stop_with_reason(control, end); });
}

void show_from_tray(const ControlPtr& control) {
  if (!control->spawn) return;
  (void)control->spawn([control] {
    if (auto started = start(control, rest::Kind::Short, false); !started) {
      post_notification(control->platform, "Tesmo · Rest Space", started.error(), false);
    }
  });
}

bool can_auto_open(const ControlPtr& control) {
  Platform& p = control->platform;
  if (!p.main_thread.is_main_thread()) return false;
  if (!p.rest_presentation.application_active()) return false;
  if (p.rest_presentation.screen_count() != 1) return false;
  constexpr std::uint32_t kOtherPresentation =
      kPresentationAutoHideMenuBar | kPresentationHideMenuBar | kPresentationFullScreen;
  if ((p.rest_presentation.presentation_options() & kOtherPresentation) != 0) return false;
  // The program never puts the main window or the panel full screen, so focus is what decides.
  return window_focused(p.windows, "main") || window_focused(p.windows, "panel");
}

void handle_idle_prompt(const ControlPtr& control, std::function<void(bool opened)> answer) {
  if (!can_auto_open(control)) {
    local_trace::event("idle_rejected", "reason=window_policy");
    answer(false);
    return;
  }
  // The start waits for this very thread to open the window, so the spawned task answers, never this handler.
  const bool spawned = control->spawn && control->spawn([control, answer] {
    const bool opened = start(control, rest::Kind::Short, true).has_value();
    local_trace::event("idle_result", fmt::format("opened={}", opened));
    answer(opened);
  });
  if (!spawned) {
    local_trace::event("idle_result", "opened=false");
    answer(false);
  }
}

void build_window(const ControlPtr& control, std::function<void(std::expected<void, std::string>)> done) {
  Platform& p = control->platform;
  if (!p.main_thread.is_main_thread()) {
    done(std::unexpected(std::string("rest_native_requires_main_thread")));
    return;
  }
  if (p.windows.exists("panel")) (void)p.windows.hide("panel");
  WindowSpec spec;
  spec.label = std::string(kWindowLabel);
  spec.url = std::string(kWindowPage);
  spec.title = i18n::tr(i18n::current_is_english(), kWindowTitle);
  spec.width = kWindowWidth;
  spec.height = kWindowHeight;
  spec.visible = false;  // the presentation shows it, full screen
  spec.decorated = false;
  spec.always_on_top = true;
  spec.skip_taskbar = true;
  if (auto created = p.windows.create(spec); !created) {
    done(std::unexpected(created.error()));
    return;
  }
  auto on_exit = [control](RestExitCause cause) {
    if (cause == RestExitCause::shortcut) local_trace::event("rest_exit_shortcut", "source=appkit");
    request_native_exit(control, end_of(cause));
  };
  p.rest_presentation.enter(kWindowLabel, on_exit,
                            [control, done = std::move(done)](std::expected<void, std::string> entered) {
                              // A failed one is undone by destroy_window, which brings the island back.
                              if (entered && control->island_sync) control->island_sync(true);
                              if (entered) {
                                // A close request never closes the window itself: the break ends as "exited".
                                control->platform.windows.set_event_handler(kWindowLabel, [control](WindowEvent event) {
                                  if (event != WindowEvent::close_requested) return;
                                  destroy_window(control);
                                  if (control->spawn) {
                                    (void)control->spawn([control] { (void)finish(control, rest::End::Exited); });
                                  }
                                });
                              }
                              done(std::move(entered));
                            });
}

void destroy_window(const ControlPtr& control) {
  (void)control->platform.main_thread.run_or_post([control] { destroy_window_on_main(control); });
}

void destroy_window_on_main(const ControlPtr& control) {
  Platform& p = control->platform;
  const bool shown = p.windows.exists(kWindowLabel);
  p.rest_presentation.exit();
  if (shown && control->island_sync) control->island_sync(false);
  if (p.windows.exists(kWindowLabel)) (void)p.windows.close(kWindowLabel);
}

}  // namespace tesmo::rest_window
