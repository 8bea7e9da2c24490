// AppCore::tray_snapshot: the tray's copy of the application state, taken under the AppCore lock.
#include "shell/tray_snapshot.hpp"

#include <algorithm>

#include "shell/app_core.hpp"
#include "shell/text.hpp"

namespace tesmo {

TrayRenderSnapshot AppCore::tray_snapshot() {
  TrayRenderSnapshot snap;
  // One monotonic sample serves every read-out of this snapshot.
  const std::uint64_t mono = monotonic_ns_since_origin();

  snap.focus = focus_timer.snapshot();
  if (snap.focus && snap.focus->focus.task_id && store) {
    if (auto task = store->get_task(*snap.focus->focus.task_id)) snap.focus_task_title = task->title;
  }
  snap.display_mode = tray_display_mode;

  if (features.tray_live_app) {
    if (auto live = features.tray_live_app(*this); live && !live->idle && !trim_unicode_space(live->name).empty()) {
      snap.current_app_name = live->name;
    }
  }

  TrayPomodoroView pomodoro;
  if (features.tray_pomodoro) pomodoro = features.tray_pomodoro(*this, mono);
  snap.pomodoro_remaining_sec = std::max<std::int64_t>(0, pomodoro.target_sec - pomodoro.elapsed_sec);
  snap.pomodoro_round = pomodoro.round;
  snap.pomodoro_phase = pomodoro.phase;
  snap.pomodoro_status = pomodoro.status;

  snap.rest_active = features.rest_active && features.rest_active(*this);
  snap.reminders_pending = !wellness_notices.empty();
  snap.show_current_app = tray_show_current_app;
  snap.attention = tray_attention;
  return snap;
}

}  // namespace tesmo
