// AppCore::tray_snapshot: the tray's copy of the application state, taken under the AppCore lock.
#include "runtime/tray_snapshot.hpp"

#include <algorithm>

#include "runtime/app_core.hpp"
#include "json/text.hpp"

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

  // The application the screen tracker sees in front, unless the person is away from the keyboard.
  if (const auto& live = screen_tracker.live_sample; live && !live->is_afk && !trim_unicode_space(live->app_name).empty()) {
    snap.current_app_name = live->app_name;
  }

  snap.pomodoro_remaining_sec =
      std::max<std::int64_t>(0, pomodoro.target_sec - pomodoro.current_elapsed_sec(mono));
  snap.pomodoro_round = pomodoro.round_index;
  snap.pomodoro_phase = static_cast<TrayPomodoroPhase>(static_cast<std::uint8_t>(pomodoro.phase));
  snap.pomodoro_status = static_cast<TrayPomodoroStatus>(static_cast<std::uint8_t>(pomodoro.status));

  snap.rest_active = rest_active();
  snap.reminders_pending = !wellness_notices.empty();
  snap.show_current_app = tray_show_current_app;
  snap.attention = tray_attention;
  return snap;
}

}  // namespace tesmo
