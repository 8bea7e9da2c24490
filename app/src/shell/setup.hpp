#pragma once
// Start-up and quit of the menu-bar application. setup_app runs once on the main thread when the loop is ready:
// it fixes the order of the start-up steps and what a failure of each does; the steps that belong to other parts
// of the application (the shared state and the store, the island, the tray, the feature threads, shortcuts) come
// in as hooks so the order is the same in the program and in tests with fakes.

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "ports/platform.hpp"
#include "shell/data_owner.hpp"

namespace tesmo {

// Exit statuses of the process.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitContextFailed = 101;

// The shell's exit request: ends the loop; the process then exits with the status.
class ExitControl {
 public:
  virtual ~ExitControl() = default;
  virtual void request_exit(int status) = 0;
};

// The database path: "TESMO_DATA_DIR" when set and not empty, else the XDG data folder
// ($XDG_DATA_HOME when absolute, else $HOME/.local/share) joined with the bundle identifier; then "tesmo.sqlite3".
std::expected<std::filesystem::path, std::string> resolve_database_path(const Environment& environment);

struct SetupHooks {
  // Opening the application: shared objects and AppCore with the owner, the store opened (a failure is not
  // fatal), the device monitor, the first tray snapshot; answers the stored hide-Dock-icon setting.
  std::function<bool(const std::filesystem::path& database_path, data_owner::DataOwner owner)> open_application;
  std::function<void(bool hide_dock_icon)> apply_dock_policy;
  std::function<void()> register_shared_state;
  std::function<void()> register_island_controller;
  std::function<std::expected<void, std::string>()> build_island_window;
  std::function<void()> start_island_watcher;
  std::function<void()> apply_stored_language;
  std::function<std::expected<void, std::string>()> build_tray;
  std::function<void()> render_tray;
  // The pages of the windows built before the tray start loading (the island's is held until the tray exists:
  // its first load spawns the web process, which the tray's registration need not wait for).
  std::function<void()> start_page_loads;
  // Panel activation for later launches.
  data_owner::ActivationSteps activation;
  std::shared_ptr<std::atomic<bool>> shutdown;
  std::function<void()> register_sleep_observers;
  std::function<void()> start_feature_threads;
  // Shortcuts: the failed registrations as (action, error text), in order; written after the lock is released.
  std::function<std::vector<std::pair<std::string, std::string>>()> register_shortcuts;
  // First use opens the main window.
  std::function<bool()> onboarding_completed;
  std::function<void(const std::optional<std::string>& section)> open_main_with_section;
};

struct SetupContext {
  Platform& platform;
  ExitControl& exit;
  std::ostream& err;
  SetupHooks hooks;
  data_owner::ActivationTiming activation_timing{};
  std::chrono::milliseconds handover_deadline = std::chrono::seconds(4);
};

// Success, or the error that aborts start-up ("Failed to setup app: " and it). A second instance that hands
// over answers success after asking the shell to exit (0 when the running one took the request, else 1).
std::expected<void, std::string> setup_app(SetupContext& context);

struct QuitHooks {
  // Finishes a running Rest Space with the end reason "quit"; the error text when its journal was kept.
  std::function<std::optional<std::string>()> finish_rest;
  // Whether the shared state has been registered (setup got that far).
  std::function<bool()> shared_state_registered;
  std::shared_ptr<std::atomic<bool>> shutdown;
  // Locks AppCore, samples the clocks, pauses a running pomodoro then a running focus (app_quit), updates the
  // timer-running flag, checkpoints the journal and closes the store.
  std::function<void()> pause_and_close;
  // Closes the Rest Space window (the exit request's first step).
  std::function<void()> destroy_rest_window;
};

class SharedState;
// The graceful pause on the shared state: lock AppCore (poisoned: nothing), sample the clocks, pause a running
// pomodoro then a running focus with the reason app_quit (a wall-clock failure skips the pause), update the
// timer-running flag, checkpoint the journal and close the store.
void pause_and_close_store(SharedState& state, Clocks& clocks);

// Safe to run more than once; a second run finds nothing to pause.
void graceful_pause_before_quit(QuitHooks& hooks, std::ostream& err);
// The shell's exit request (tray quit, SIGTERM/SIGINT/SIGHUP, the system shutting down): closes the Rest Space
// window, then the graceful pause. The exit is never prevented.
void handle_exit_request(QuitHooks& hooks, std::ostream& err);

}  // namespace tesmo
