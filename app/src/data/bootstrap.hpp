#pragma once
// The bootstrap snapshot: everything the web application shows, rebuilt on every call, so that every part
// describes the same moment: the moment of one hold of the AppCore lock. Its large reads (the task list, the
// stored rests, the session window) are taken from AppCore's kept reads while the store's rows are those they
// were read from (runtime/kept_reads.hpp): the same values a read at that moment gives. It is also where the
// stopwatch is brought up to date with the clocks and where the tray is redrawn from the same state.
//
// The snapshot is read from the store as plain values under the lock (build_bootstrap) and turned into JSON
// after the lock is released (serialize_bootstrap_response), so the serialisation does not hold up the focus
// ticker.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "focus/focus_dtos.hpp"
#include "data/footprint.hpp"
#include "data/footprint_dtos.hpp"
#include "json/json_fields.hpp"
#include "manifest/manifest.hpp"
#include "tasks/task_dtos.hpp"
#include "rest/model/wellness_records.hpp"
#include "focus/model/pomodoro_state_dto.hpp"
#include "ports/platform.hpp"
#include "rest/model/rest_records.hpp"
#include "runtime/app_core.hpp"
#include "runtime/dispatch.hpp"
#include "runtime/settings.hpp"
#include "screen/model/screen_report.hpp"

namespace tesmo {

// The reply of get_bootstrap, in its 30 keys' order. The projects, the tasks and the footprint are held as the
// store gave them and converted only when the JSON is built, after the lock is released; the tasks and the
// footprint's sessions and rests may be shared with AppCore's kept reads.
struct BootstrapDto {
  ShellStatus status;
  std::string today;
  std::vector<tesmo_core::Project> projects;
  Shared<std::vector<tesmo_core::Task>> tasks;
  std::optional<ActiveFocusDto> active_focus;
  pomodoro::PomodoroStateDto pomodoro;
  std::optional<std::string> pending_completion_notice;
  std::optional<std::array<std::string, 3>> pending_due_reminder;  // task id, title, due revision as text
  std::optional<FootprintParts> footprint;
  screen_activity::ScreenStatusDto screen;  // of "today"
  AppSettings settings;           // keys 11 to 25, in the order of AppSettings
  WellnessConfigDto wellness;
  rest::Preferences rest_preferences;
  std::uint32_t water_count_today = 0;
  std::vector<WellnessNotice> wellness_notices;
  std::string app_version{manifest::identity().version};
  std::optional<tesmo_core::time::ReportZone> zone;  // the store's, for the conversions
};

// The keys of the reply, in order: status, today, projects, tasks, activeFocus, pomodoro,
// pendingCompletionNotice, pendingDueReminder, footprint, screen, trayShowTimer, trayDisplayMode,
// trayShowCurrentApp, hideDockIcon, islandEnabled, islandAppearance, islandHoverPreview, islandCompletionPrompt,
// reminderSoundEnabled, reminderSystemNotificationEnabled, themeMode, accentColor, taskFocusMode, navLayout,
// windowOpacity, wellness, restPreferences, waterCountToday, wellnessNotices, appVersion. The big parts
// (projects, tasks, the footprint) come from their own key lists; the small sections through their to_json.
template <class Fields>
void write_fields(Fields& out, const BootstrapDto& bootstrap);

// get_bootstrap on the locked AppCore, after the arguments: reads the wall clock, samples the timer clock, opens
// the store, synchronises the stopwatch with the clocks and recomputes timer_running_flag (these effects stay
// even when a later step fails), then gathers every part. `days` is narrowed to 7, 30 or 90.
// `take_tray_redraw`, when given, takes the tray's render snapshot at its step; the redraw it answers is left in
// `tray_redraw` for the caller to run once the lock is released.
std::expected<BootstrapDto, std::string> build_bootstrap(
    AppCore& core, Clocks& clocks, std::uint32_t days,
    const std::function<std::function<void()>(AppCore&)>& take_tray_redraw = {},
    std::function<void()>* tray_redraw = nullptr);

// Reply body of get_bootstrap: the snapshot written as text; the writer's message when it cannot be written.
std::expected<std::string, std::string> serialize_bootstrap_response(const BootstrapDto& bootstrap);

// get_bootstrap.
void register_bootstrap_commands(CommandRegistry& registry);

}  // namespace tesmo
