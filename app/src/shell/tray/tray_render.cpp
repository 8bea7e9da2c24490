// The tray's running display: the main state (Rest Space, pomodoro, focus, a finished phase, nothing), then what
// waits (a due task or a completion notice), the current application and pending wellbeing reminders.
#include "shell/tray/tray_render.hpp"

#include <fmt/format.h>

#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "json/text.hpp"
#include "shell/tray/tray_icons.hpp"

namespace tesmo {
namespace {

constexpr std::size_t kTaskTitleLimit = 12;
constexpr std::size_t kAppNameLimit = 10;

std::string tr(std::string_view english) { return i18n::tr(i18n::current_is_english(), english); }

bool only_space(std::string_view text) { return trim_unicode_space(text).empty(); }

// Length in bytes of the UTF-8 sequence that starts with `lead`; 1 for a byte that starts none.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;
}

}  // namespace

std::string tray_time_text(std::int64_t seconds) {
  const std::int64_t t = seconds < 0 ? 0 : seconds;
  const std::int64_t h = t / 3600, m = (t - 3600 * h) / 60, s = t % 60;
  if (t <= 3599) return fmt::format("{:02}:{:02}", m, s);
  return fmt::format("{:02}:{:02}:{:02}", h, m, s);
}

std::string truncate_label(std::string_view text, std::size_t limit) {
  std::size_t pos = 0, count = 0;
  while (pos < text.size() && count < limit) {
    pos += sequence_length(static_cast<unsigned char>(text[pos]));
    ++count;
  }
  if (pos >= text.size()) return std::string(text);
  return std::string(text.substr(0, pos)) + "\u2026";
}

TrayPresentation render_tray_presentation(const TrayRenderSnapshot& snap) {
  const bool icon_only = snap.display_mode == "icon";
  TrayPresentation p;
  p.show_icon = snap.display_mode != "data";
  auto timed_title = [&](const std::string& time) {
    if (!icon_only) p.title = (p.active ? std::string() : std::string(" \u00b7")) + " " + time;
  };

  bool rest = false;
  const bool pomodoro_live =
      snap.pomodoro_status == TrayPomodoroStatus::running || snap.pomodoro_status == TrayPomodoroStatus::paused;
  if (snap.rest_active) {
    rest = true;
    p.tooltip = tr("Tesmo · Rest Space active");
    if (!icon_only) p.title = tr(" Resting");
  } else if (pomodoro_live) {
    const std::string time = tray_time_text(snap.pomodoro_remaining_sec);
    std::string label;
    if (snap.pomodoro_phase == TrayPomodoroPhase::short_break) {
      label = tr("Short Break");
    } else if (snap.pomodoro_phase == TrayPomodoroPhase::long_break) {
      label = tr("Long Break");
    } else {
      const std::string round = std::to_string(snap.pomodoro_round);
      label = i18n::tr_current_params("Pomodoro round {round}", {{"round", round}});
    }
    p.tooltip = "Tesmo · " + label + " " + time;
    p.active = snap.pomodoro_status == TrayPomodoroStatus::running && snap.pomodoro_phase == TrayPomodoroPhase::work;
    timed_title(time);
  } else if (snap.focus) {
    const std::string time = tray_time_text(snap.focus->elapsed_sec);
    const bool paused = snap.focus->focus.status == tesmo_core::ActiveFocusStatus::Paused;
    std::string label;
    if (paused) {
      label = snap.focus->focus.needs_recovery_ack ? tr("Interrupted · Needs Review") : tr("Stopwatch paused");
    } else {
      label = snap.focus_task_title ? truncate_label(*snap.focus_task_title, kTaskTitleLimit) : tr("Free Focus");
    }
    p.tooltip = "Tesmo · " + label + " " + time;
    p.active = !paused;
    timed_title(time);
  } else if (snap.pomodoro_status == TrayPomodoroStatus::awaiting_next) {
    p.tooltip = snap.pomodoro_phase == TrayPomodoroPhase::work ? tr("Tesmo · Ready for the next round")
                                                               : tr("Tesmo · Focus complete, ready to rest");
  } else {
    p.tooltip = tr("Tesmo · Tasks & Focus");
  }

  if (!rest) {
    if (snap.attention != 0) {
      const std::string label = snap.attention == 1 ? tr("Task Due") : tr("Pomodoro Complete");
      p.tooltip += " · " + label;
      if (!icon_only && p.title.empty()) p.title = " " + label;
    }
    if (snap.show_current_app && !icon_only && snap.current_app_name) {
      const std::string name = truncate_label(*snap.current_app_name, kAppNameLimit);
      p.title = p.title.empty() ? " " + name : p.title + " · " + name;
    }
  }

  if (snap.reminders_pending) {
    p.tooltip += tr(" · Wellbeing reminders pending");
    if (!icon_only) p.title += " \u2022";
  }

  if (!p.show_icon && only_space(p.title)) p.title = " Tesmo";
  return p;
}

void apply_tray_ui_on_main(Tray& tray, TrayControls* controls, const TrayRenderSnapshot& snapshot) {
  if (controls == nullptr || !tray.exists()) return;
  TrayPresentation next = render_tray_presentation(snapshot);

  auto guard = controls->presentation.lock();
  if (!guard) return;  // a poisoned record: nothing is applied, now or later
  std::optional<TrayPresentation>& previous = **guard;
  if (previous && *previous == next) return;

  const TrayIconState wanted =
      !next.show_icon ? TrayIconState::none : (next.active ? TrayIconState::active : TrayIconState::idle);
  const auto old = controls->icon_state.exchange(static_cast<std::uint8_t>(wanted));
  if (old != static_cast<std::uint8_t>(wanted)) {
    if (wanted == TrayIconState::none) {
      tray.remove_icon();
    } else {
      tray.set_icon(wanted == TrayIconState::active ? tray_icons::active_image_png() : tray_icons::idle_image_png());
    }
  }
  if (!previous || previous->tooltip != next.tooltip) tray.set_tooltip(next.tooltip);
  if (!previous || previous->title != next.title) tray.set_title(next.title);
  previous = std::move(next);
}

void update_tray_ui(Platform& platform, std::shared_ptr<TrayControls> controls, TrayRenderSnapshot snapshot) {
  Tray& tray = platform.tray;
  (void)platform.main_thread.post([&tray, controls = std::move(controls), snapshot = std::move(snapshot)] {
    apply_tray_ui_on_main(tray, controls.get(), snapshot);
  });
}

void update_tray_ui(Platform& platform, SharedState& state, TrayRenderSnapshot snapshot) {
  update_tray_ui(platform, state.tray_controls, std::move(snapshot));
}

}  // namespace tesmo
