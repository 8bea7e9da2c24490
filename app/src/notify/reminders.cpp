#include "notify/reminders.hpp"

#include <string>

#include "rest/model/wellness_records.hpp"
#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "runtime/events.hpp"
#include "runtime/local_trace.hpp"
#include "windows/shell_windows.hpp"

namespace tesmo {

namespace {

struct ReminderRoute {
  std::string kind;
  std::string title;
  std::string body;
  bool notification_on = true;
  bool sound_on = true;
};

void route_reminder_step(Platform& platform, const ReminderRoute& route) {
  local_trace::event("reminder_route", "kind=" + route.kind + " route=system");
  if (route.notification_on) send_macos_notification(platform, route.title, route.body);
  if (route.sound_on && is_chime_reminder_kind(route.kind)) play_soft_chime(platform);
}

void route_completion_step(Platform& platform, const std::string& id, bool notification_on, bool sound_on) {
  local_trace::event("notice_route", "id=" + id + " route=system");
  if (notification_on) {
    const bool english = i18n::current_is_english();
    send_macos_notification(platform, i18n::tr(english, "Tesmo · Pomodoro Complete"),
                            i18n::tr(english, "Focus time is saved. Stand up and take a break."));
  }
  if (sound_on) play_soft_chime(platform);
}

}  // namespace

bool is_kept_reminder_kind(std::string_view kind) {
  return kind == "eye" || kind == "water" || kind == "breathe" || kind == "todo";
}

bool is_chime_reminder_kind(std::string_view kind) { return kind == "phase_complete" || kind == "phase_error"; }

std::expected<void, std::string> queue_reminder(Platform& platform, SharedState* state, std::string_view kind,
                                                std::string_view title, std::string_view body) {
  ReminderRoute route{std::string(kind), std::string(title), std::string(body), true, true};
  if (state != nullptr) {
    if (auto core = state->core->lock(); core) {
      route.sound_on = (*core)->reminder_sound_enabled;
      route.notification_on = (*core)->reminder_system_notification_enabled;
      if (is_kept_reminder_kind(kind)) {
        // The copy is stored before it replaces the list, under the same lock, so the stored list and the one in
        // memory never disagree.
        auto notices = (*core)->wellness_notices;
        notices.push_back(WellnessNotice{tesmo_core::Uuid::generate_v4().text(), route.kind, route.title,
                                         route.body});
        bool saved = false;
        if (auto text = encode_wellness_notices(notices); text && (*core)->store) {
          saved = (*core)->store->set_metadata(kWellnessNoticesKey, *text).has_value();
        }
        if (saved) {
          (*core)->wellness_notices = std::move(notices);
          std::function<void()> redraw;
          if (state->take_tray_redraw) redraw = state->take_tray_redraw(**core);
          core->unlock();
          if (redraw) redraw();
          notify_windows(platform.events);
        } else {
          platform.console.write("Tesmo could not save wellness reminder\n");
          core->unlock();
        }
      }
    }
  }
  // The routing step keeps its own copy of the ports: the caller's Platform value may be gone by then.
  if (!platform.main_thread.post(
          [platform, route = std::move(route)]() mutable { route_reminder_step(platform, route); })) {
    return std::unexpected(main_thread_unavailable_error());
  }
  return {};
}

void deliver_reminder(Platform& platform, SharedState* state, std::string_view kind, std::string_view title,
                      std::string_view body) {
  (void)queue_reminder(platform, state, kind, title, body);
}

void route_completion_notice(Platform& platform, const tesmo_core::Uuid& notice_id, bool sound_on,
                             bool notification_on) {
  const std::string id = notice_id.text();
  emit_event(platform.events, "tesmo://completion-notice", id);
  notify_windows(platform.events);
  (void)platform.main_thread.post(
      [platform, id, notification_on, sound_on]() mutable {
        route_completion_step(platform, id, notification_on, sound_on);
      });
}

void send_macos_notification(Platform& platform, const std::string& title, const std::string& body) {
  platform.notifier.notify(title, body);
}

void play_soft_chime(Platform& platform) { platform.chime.play(); }

}  // namespace tesmo
