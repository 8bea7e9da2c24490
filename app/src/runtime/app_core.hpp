#pragma once
// AppCore: the one value that holds everything the running application changes (the store, the timer
// runtimes, the cached settings, the shared flags). Exactly one exists per process, behind one lock
// (Guarded<AppCore>) inside SharedState. ensure_open is the only way to the store.
//
// Lock rules: take the AppCore lock before touching any field; never wait for the main thread while holding it
// (main-thread tasks take it themselves); release it before emitting events and before redrawing the tray.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "rest/model/wellness_records.hpp"

#include "focus/model/notice_answers.hpp"
#include "focus/model/pomodoro_runtime.hpp"
#include "ports/clocks.hpp"
#include "ports/console.hpp"
#include "ports/tray.hpp"
#include "ports/windows.hpp"
#include "rest/model/rest_records.hpp"
#include "rest/model/rest_session.hpp"
#include "screen/model/screen_tracker.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/guarded.hpp"
#include "runtime/kept_reads.hpp"
#include "runtime/settings.hpp"
#include "runtime/tray_snapshot.hpp"
#include "runtime/wake_signal.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo {

class AppCore;
struct TrayControls;

using SharedFlag = std::shared_ptr<std::atomic<bool>>;

class AppCore : public AppSettings {
 public:
  // Builds the closed state with every default; the clock origin is taken now. The console takes the notices of
  // a failed open.
  AppCore(std::filesystem::path db_path, Clocks& clocks, Console& console);
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // The open store, opening it on first use: creates the data folder, opens the database, reads every
  // setting and recovers what a previous run left running. A failed open leaves the store closed and answers
  // its error text; the next call tries again. Call with the AppCore lock held.
  std::expected<tesmo_core::store::Store*, std::string> ensure_open();

  // Samples the clocks for a timer operation: the wake generation and the suspended time go to the timer
  // runtimes; the answer is the monotonic nanoseconds since the clock origin. Never fails.
  std::uint64_t sample_timer_clock();

  // The stopwatch runs, or the pomodoro runs.
  bool timer_running() const;
  // A Rest Space break runs (it refuses a focus or a pomodoro start).
  // A break is held, also one that ended and waits for its journal write.
  bool rest_active() const { return rest_session.held().has_value(); }
  // Writes timer_running_flag from timer_running(); call before releasing the lock after a timer change.
  void refresh_timer_running_flag();

  // What the tray must show now. Samples the monotonic clock once for the focus and pomodoro read-outs; reads
  // the focus task's title from the store when it is open (a failed read leaves it absent). Never fails.
  TrayRenderSnapshot tray_snapshot();

  // ---- Fields that own resources, in their documented order. C++ releases them in reverse, so the store is
  // closed before the single-instance lock goes: no second process can take the folder while this one still
  // has the database open.
  std::filesystem::path db_path;
  std::shared_ptr<void> owner;  // the single-instance lock, installed by setup, held until the process ends
  std::optional<tesmo_core::store::Store> store;
  tesmo_core::timer::FocusTimerRuntime focus_timer;
  // ---- pomodoro runtime (reset and recovered by the store open, fed every clock sample)
  pomodoro::PomodoroRuntime pomodoro;
  // ---- the store's answers on the pending completion notice and the due reminder, kept while they hold
  NoticeAnswers notice_answers;
  // ---- the snapshot's large reads (task list, stored rests, session windows), kept while the store's rows hold
  KeptReads kept_reads;
  // ---- screen tracker (its switch, pause and exclusions are restored by the store open)
  screen_activity::ScreenTracker screen_tracker;
  std::shared_ptr<std::atomic<std::uint64_t>> wake_word = std::make_shared<std::atomic<std::uint64_t>>(0);
  SharedFlag timer_running_flag = std::make_shared<std::atomic<bool>>(false);
  SharedFlag screen_tracking_flag = std::make_shared<std::atomic<bool>>(false);
  SharedFlag clipboard_enabled_flag = std::make_shared<std::atomic<bool>>(false);
  SharedFlag clipboard_paused_flag = std::make_shared<std::atomic<bool>>(false);
  // Notified after the clipboard switches were written (a store open, the commands) and after the store opened,
  // so that the clipboard watcher, which otherwise waits for the clipboard to change, looks again. Shared and
  // never replaced, like the flags.
  std::shared_ptr<WakeSignal> clipboard_wake = std::make_shared<WakeSignal>();
  // The text settings (tray_display_mode ... window_opacity) and the boolean settings live in AppSettings.
  std::vector<WellnessNotice> wellness_notices;
  std::vector<SnoozedWellnessNotice> snoozed_wellness_notices;
  // ---- Rest Space session: the one break in progress; the recovery error of a break the last run left
  rest::Session rest_session;
  std::optional<std::string> rest_recovery_error;
  std::optional<std::string> open_error_code;  // "storage_dir_unavailable" or "database_open_failed"

  // ---- Plain fields.
  std::uint64_t clock_origin_ticks = 0;
  rest::Preferences rest_preferences;
  WellnessConfigDto wellness_config;
  std::uint64_t last_wake_generation = 0;
  std::uint8_t tray_attention = 0;

 private:
  std::expected<std::optional<tesmo_core::store::Store>, std::string> open_store();
  std::uint64_t monotonic_ns_since_origin();

  Clocks* clocks_;
  Console* console_;
  SuspendedTimeReader suspended_reader_;
  std::optional<Timebase> timebase_;
};

// What the shell registers and every command gets: the AppCore lock and the few shared objects that must be
// reachable without it.
class SharedState {
 public:
  // Builds AppCore closed, with its defaults.
  SharedState(std::filesystem::path db_path, Clocks& clocks, Console& console);

  std::shared_ptr<Guarded<AppCore>> core;
  SharedFlag shutdown = std::make_shared<std::atomic<bool>>(false);
  SharedFlag panel_modal_open = std::make_shared<std::atomic<bool>>(false);
  // The tray icon rectangle at which the panel was last shown. Its own lock, independent of AppCore's.
  std::shared_ptr<Guarded<std::optional<ScreenRect>>> panel_anchor =
      std::make_shared<Guarded<std::optional<ScreenRect>>>();
  // Builds the tray menu in the current language; installed by the tray work, run on the main thread only.
  // While it is empty a language change refreshes only the tooltip.
  std::function<std::vector<TrayMenuItem>()> build_tray_menu;
  // Takes the tray render snapshot under the AppCore lock and answers the redraw to run once the lock is released
  // (update_tray_ui). Installed by the tray work; while it is empty a change that redraws the tray redraws nothing.
  std::function<std::function<void()>(AppCore&)> take_tray_redraw;
  // What the tray last rendered; installed by setup with the tray icon. While it is empty redraws are ignored.
  std::shared_ptr<TrayControls> tray_controls;
};

// A locked AppCore for a command body.
class CoreLock {
 public:
  AppCore& operator*() { return *guard_; }
  AppCore* operator->() { return &*guard_; }
  void unlock() { guard_.unlock(); }

 private:
  friend std::expected<CoreLock, std::string> lock_core(SharedState& state);
  explicit CoreLock(Guarded<AppCore>::Guard guard) : guard_(std::move(guard)) {}
  Guarded<AppCore>::Guard guard_;
};

// Locks AppCore; a poisoned lock answers "storage_unavailable".
std::expected<CoreLock, std::string> lock_core(SharedState& state);

// The report zone the application always opens the store with.
inline constexpr std::string_view kAppReportZone = "Asia/Shanghai";
inline constexpr std::string_view kDatabaseFileName = "tesmo.sqlite3";

}  // namespace tesmo
