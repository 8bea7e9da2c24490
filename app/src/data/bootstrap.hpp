#pragma once
// The bootstrap snapshot: everything the web application shows, rebuilt whole on every call, so that every part
// describes the same moment: the moment of one hold of the AppCore lock. It is also where the stopwatch is brought
// up to date with the clocks and where the tray is redrawn from the same state.
//
// The snapshot is gathered as plain values under the lock (build_bootstrap), its big parts of a large store read
// after the release on read transactions begun under it (begin_bootstrap), and turned into JSON after the lock
// is released (serialize_bootstrap_response), so neither the big reads nor the serialisation hold up the focus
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
#include "runtime/work_helpers.hpp"
#include "screen/model/screen_report.hpp"

namespace tesmo {

// The reply of get_bootstrap, in its 30 keys' order. The projects, the tasks and the footprint are held as the
// store gave them and converted only when the JSON is built, after the lock is released.
struct BootstrapDto {
  ShellStatus status;
  std::string today;
  std::vector<tesmo_core::Project> projects;
  std::vector<tesmo_core::Task> tasks;
  std::optional<ActiveFocusDto> active_focus;
  pomodoro::PomodoroStateDto pomodoro;
  std::optional<std::string> pending_completion_notice;
  std::optional<std::array<std::string, 3>> pending_due_reminder;  // task id, title, due revision as text
  std::optional<FootprintParts> footprint;
  screen_activity::ScreenStatusDto screen;  // of "today"
  // The same report already made JSON, when that was done while readers read the other parts; otherwise it is
  // made with the reply.
  std::optional<nlohmann::ordered_json> screen_json;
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

// How many reader connections a large snapshot reads on beside the store, given the cores the process may run on
// (usable_cores): one core fewer than that, for the store's own thread, at most six; none on a single core, where
// readers would only take turns with the store.
std::size_t snapshot_reader_count(std::size_t usable_cores);

// get_bootstrap on the locked AppCore, after the arguments: reads the wall clock, samples the timer clock, opens
// the store, synchronises the stopwatch with the clocks and recomputes timer_running_flag (these effects stay
// even when a later step fails), then gathers every part. `days` is narrowed to 7, 30 or 90.
// `take_tray_redraw`, when given, takes the tray's render snapshot at its step; the redraw it answers is left in
// `tray_redraw` for the caller to run once the lock is released.
std::expected<BootstrapDto, std::string> build_bootstrap(
    AppCore& core, Clocks& clocks, std::uint32_t days,
    const std::function<std::function<void()>(AppCore&)>& take_tray_redraw = {},
    std::function<void()>* tray_redraw = nullptr);

// A snapshot gathered under the AppCore lock whose big reads (the task list, the footprint, the completion notice,
// the due reminder) may still be left for after the lock is released (begin_bootstrap).
class PendingBootstrap {
 public:
  struct State;
  explicit PendingBootstrap(std::unique_ptr<State> state);
  PendingBootstrap(PendingBootstrap&&) noexcept;
  PendingBootstrap& operator=(PendingBootstrap&&) noexcept;
  ~PendingBootstrap();

  // Whether reads were left for read.
  bool deferred() const;
  // Called once, with the lock released. The snapshot, with the reads left for now run on the read transactions
  // begun under the lock (what the store had committed while it was held); nothing when a read failed there: the
  // calling thread's reader is then given up, and the caller builds the snapshot again under the lock
  // (build_bootstrap), whose answer decides. A snapshot gathered whole is answered as it is.
  std::optional<std::expected<BootstrapDto, std::string>> read();
  // With the lock held again after read, for a deferred snapshot: the readers back in their place and, when read
  // answered, what its reads leave to AppCore for the next call (its size, the kept notice and reminder answers,
  // the task list's next bounds) and the reader back in its place.
  void keep(AppCore& core);

 private:
  std::unique_ptr<State> state_;
};

// build_bootstrap, except that a large snapshot's big reads are left for PendingBootstrap::read, after the lock is
// released: on a reader connection (on one core) or on it and the readers, whose read transactions begin here,
// after the stopwatch's write. The small parts read under the lock and the big ones read afterwards describe the
// same committed state. The tray's render snapshot is taken under the lock in either case.
// `prepared`, when given, is a reader prepare_snapshot_reading opened: taken when the snapshot wants one and AppCore
// has none of its own.
std::expected<PendingBootstrap, std::string> begin_bootstrap(
    AppCore& core, Clocks& clocks, std::uint32_t days,
    const std::function<std::function<void()>(AppCore&)>& take_tray_redraw = {},
    std::function<void()>* tray_redraw = nullptr, std::optional<tesmo_core::store::Store>* prepared = nullptr);

// Before the AppCore lock of a snapshot is taken: the snapshot's own reader, when it has none (it could not be
// kept), is opened here rather than under the lock. Takes the lock only for a moment, to see what the snapshot will
// read on. Answers the reader opened here (for begin_bootstrap), if any; should it not open, the snapshot opens one
// itself, or reads without, as before.
std::optional<tesmo_core::store::Store> prepare_snapshot_reading(SharedState& state);

// After a snapshot's reply: readers closed while the program was idle begin to open again, on their own threads,
// for the next snapshot. Takes the lock only for a moment.
void reopen_idle_readers(SharedState& state);

// Tasks per part of the reply's task list when it is written in parts.
inline constexpr std::size_t kTasksPerReplyPart = 512;

// Reply body of get_bootstrap: the snapshot written as text; the writer's message when it cannot be written.
// With helpers, a task list longer than one part is written in slices of `tasks_per_part` tasks beside the
// footprint, shared out with them, and the texts are joined: byte for byte the text one writer writes.
std::expected<std::string, std::string> serialize_bootstrap_response(const BootstrapDto& bootstrap,
                                                                     const WorkHelpers& helpers = {},
                                                                     std::size_t tasks_per_part = kTasksPerReplyPart);

// get_bootstrap.
void register_bootstrap_commands(CommandRegistry& registry);

}  // namespace tesmo
