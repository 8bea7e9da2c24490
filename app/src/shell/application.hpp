#pragma once
// The application as one value: it owns the shared state, the command registry and dispatcher, the panel's
// state and the window, shortcut and tray contexts, and it turns setup's ordered steps into the real wiring of
// every area. The Linux entry point builds the ports, hands them in and runs the main loop; a test builds the
// fakes and drives the same object, so the wiring itself is tested without a display.
//
// Every area is listed here once, in the order the start-up steps need it: its commands (register_commands),
// the state it keeps in AppCore (opened, sampled and paused by AppCore and pause_and_close_store), its threads
// (start_feature_threads) and what it shows in the tray (AppCore::tray_snapshot).

#include <atomic>
#include <expected>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "ports/platform.hpp"
#include "runtime/app_core.hpp"
#include "focus/focus_ticker.hpp"
#include "rest/rest_window.hpp"
#include "runtime/dispatch.hpp"
#include "screen/device_monitor.hpp"
#include "shell/setup.hpp"
#include "shell/shortcuts/global_shortcuts.hpp"
#include "shell/tray/tray_menu.hpp"
#include "island/island_controller.hpp"
#include "windows/shell_windows.hpp"

namespace tesmo {

struct ApplicationOptions {
  // A test driver runs the program: it asks for the windows itself, so first use opens none on its own.
  bool automation = false;
  // The feature threads (the focus ticker). A headless test of the wiring may leave them out.
  bool start_feature_threads = true;
};

class Application {
 public:
  // The ports and the exit control outlive the application; `err` takes the console lines of start-up and quit.
  Application(Platform platform, ExitControl& exit, std::ostream& err, ApplicationOptions options = {});
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // Runs the start-up steps once, on the main thread with its loop ready. Success, or the error that aborts
  // start-up. A second instance answers success after asking for the exit.
  std::expected<void, std::string> start();

  // A command from a page; false when it could not be handed to the dispatcher (before start-up built it).
  bool dispatch(CommandRequest request);

  // The shell's exit request (signals, the session ending): the graceful pause; the exit is never prevented.
  void handle_exit_request();
  // The tray's Quit: the graceful pause, then the exit with status 0.
  void quit();
  // After the loop ended: raises the flag every background thread stops at.
  void stop_threads() { shutdown_->store(true); }

  // Opens the window a test driver asks for by its label: the main window as a first start opens it, the panel
  // as a tray click shows it, any other label as a plain window of its view.
  void open_window_for_driver(const std::string& label);

  // Null until start-up's store step ran.
  SharedState* state() { return state_.get(); }
  const std::shared_ptr<TrayControls>& tray_controls() const { return tray_controls_; }
  // The Rest Space control; null until start-up's store step ran.
  const rest_window::ControlPtr& rest_control() const { return rest_; }
  const island::IslandController& island() const { return island_; }
  // The camera and microphone monitor; null until start-up's store step ran.
  const std::shared_ptr<device_privacy::DeviceMonitor>& device_monitor() const { return devices_; }

 private:
  SetupHooks setup_hooks();
  void open_application(const std::filesystem::path& db, data_owner::DataOwner owner);
  void start_dispatcher();
  FocusTickerHooks rest_ticker_hooks();

  Platform platform_;
  ExitControl& exit_;
  std::ostream& err_;
  ApplicationOptions options_;

  std::unique_ptr<SharedState> state_;
  PanelState panel_;
  ShellWindowContext window_context_;
  ShortcutContext shortcut_context_;
  island::IslandController island_;
  std::unique_ptr<Dispatcher> dispatcher_;
  rest_window::ControlPtr rest_;
  std::shared_ptr<device_privacy::DeviceMonitor> devices_;
  std::shared_ptr<std::atomic<bool>> shutdown_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> rest_sleep_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<bool>> sleep_wake_seen_ = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<TrayControls> tray_controls_;
  bool onboarding_completed_ = false;
  bool shared_state_registered_ = false;
  QuitHooks quit_hooks_;
};

// Every command of every area, in one registry.
void register_application_commands(CommandRegistry& registry, ShellWindowContext& windows,
                                   ShortcutContext& shortcuts, island::IslandController& island,
                                   const rest_window::ControlPtr& rest);

}  // namespace tesmo
