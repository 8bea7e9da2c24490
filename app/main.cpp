// Tesmo's entry on a Linux desktop: checks the generated manifest on a thread with an 8 MiB stack, forces the X11
// backend of GDK (window placement, keep-above, key grabs and idle time do not exist under native Wayland), keeps
// the GL stack out of the process where nothing needs it (graphics_environment.hpp), wires the Linux ports into the
// application and hands the main thread to the GTK loop.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "linux/canberra_chime.hpp"
#include "linux/exit_requests.hpp"
#include "linux/graphics_environment.hpp"
#include "linux/gtk_main_thread.hpp"
#include "linux/gtk_windows.hpp"
#include "linux/linux_tray.hpp"
#include "linux/libnotify_notifier.hpp"
#include "linux/logind_sleep_source.hpp"
#include "linux/placeholder_ports.hpp"
#include "linux/posix_ports.hpp"
#include "linux/webview_event_sink.hpp"
#include "linux/webview_host.hpp"
#include "linux/window_icon.hpp"
#include "linux/x11_shortcuts.hpp"
#include "manifest/manifest.hpp"
#include "runtime/bridge.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/dispatch.hpp"
#include "runtime/event_listeners.hpp"
#include "i18n/i18n.hpp"
#include "shell/allocator_tuning.hpp"
#include "runtime/app_core.hpp"
#include "shell/shortcuts/global_shortcuts.hpp"
#include "windows/quick_open.hpp"
#include "data/release_info.hpp"
#include "shell/shell_commands.hpp"
#include "runtime/sleep_observer.hpp"
#include "data/bootstrap.hpp"
#include "data/footprint.hpp"
#include "focus/focus_commands.hpp"
#include "focus/focus_ticker.hpp"
#include "focus/pomodoro_commands.hpp"
#include "tasks/task_commands.hpp"
#include "shell/setup.hpp"
#include "windows/shell_windows.hpp"
#include "shell/tray/tray_menu.hpp"
#include "shell/tray/tray_render.hpp"

namespace {

struct ContextBuild {
  std::expected<void, std::string> result;
};

void* build_context(void* data) {
  static_cast<ContextBuild*>(data)->result = tesmo::manifest::assemble_context();
  return nullptr;
}

// The generated context is assembled once, on its own thread with an 8 MiB stack, before anything else.
void assemble_context_or_exit() {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  ContextBuild build;
  pthread_t thread;
  if (int rc = pthread_create(&thread, &attr, build_context, &build); rc != 0) {
    std::cerr << "unable to create thread with 8MiB stack: " << std::strerror(rc) << "\n";
    std::exit(1);
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!build.result) {
    std::cerr << "Tesmo: the generated application context failed during creation: " << build.result.error() << "\n";
    std::exit(101);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tesmo::tune_allocator_for_reuse();
  // "--automation" is passed by WebKitWebDriver for a test; "--automation-label=<label>" makes the driven webview
  // a window of that label (default "main"), so tests can call commands as any window.
  bool automation = false;
  std::string automation_label = "main";
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--automation") == 0) automation = true;
    if (std::strncmp(argv[i], "--automation-label=", 19) == 0) automation_label = argv[i] + 19;
  }
  if (!tesmo::manifest::window_bit(automation_label)) {
    std::cerr << "Error: unknown window label " << automation_label << "\n";
    return 1;
  }

  assemble_context_or_exit();

  gdk_set_allowed_backends("x11");
  tesmo::linux_platform::prepare_graphics_environment();
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "Error: cannot open display\n";
    return 1;
  }
  tesmo::linux_platform::release_toolkit_environment();
  // Every window the program builds shows Tesmo's mark unless it sets an icon of its own.
  tesmo::linux_platform::install_default_window_icon();

  using namespace tesmo;
  using namespace tesmo::linux_platform;

  GtkMainThread main_thread;
  EventListeners listeners;
  Dispatcher* dispatcher_ptr = nullptr;  // set once the shared state exists (setup step 5)
  Bridge bridge([&dispatcher_ptr](CommandRequest request) {
    return dispatcher_ptr != nullptr && dispatcher_ptr->dispatch_command(std::move(request));
  }, listeners);
  WebviewHost host(WebviewHost::Options{automation}, bridge, listeners, main_thread);
  GtkWindows windows(host);
  WebviewEventSink events(main_thread, listeners, host);
  PosixClocks clocks;
  ProcessEnvironment environment;
  PosixProcessRunner processes;
  LogindSleepSource sleep;
  LinuxTray tray;
  X11Shortcuts shortcuts;
  LibnotifyNotifier notifier;
  CanberraChime chime;
  AbsentLoginItem login_item;
  StderrConsole console;
  StorageErrorConsole storage_errors(console);
  Platform platform{main_thread, events, clocks,    environment, processes, sleep,
                    windows,     tray,   shortcuts, notifier,    chime,     login_item, console};

  // The shared state exists from setup's step 5; until then the panel keeps its own (empty) anchor and flag.
  std::unique_ptr<SharedState> state;
  PanelState panel;
  ShellWindowContext window_context{platform, &panel, [&state]() -> bool {
    if (!state) return false;
    auto core = lock_core(*state);
    return core && (*core)->hide_dock_icon;
  }};
  ShortcutContext shortcut_context{window_context};

  std::unique_ptr<Dispatcher> dispatcher;
  auto start_dispatcher = [&] {
    CommandRegistry registry;
    register_shell_commands(registry);
    register_window_commands(registry, window_context);
    register_quick_commands(registry, window_context);
    register_shortcut_commands(registry, shortcut_context);
    register_task_commands(registry);
    register_bootstrap_commands(registry);
    register_footprint_commands(registry);
    register_pomodoro_commands(registry);
    register_focus_commands(registry);
    register_focus_history_commands(registry);
    register_completion_notice_commands(registry);
    dispatcher = std::make_unique<Dispatcher>(std::move(registry), state.get(), platform);
    dispatcher_ptr = dispatcher.get();
  };

  host.set_automation_view([&]() -> WebKitWebView* {
    if (!windows.exists(automation_label)) {
      if (automation_label == "main") {
        (void)open_main_with_section(window_context, std::nullopt);
      } else if (automation_label == "panel") {
        // The real panel, shown and focused the way a tray click shows it, with its focus-loss handling.
        (void)show_panel_anchored(window_context, std::nullopt);
      } else {
        WindowSpec spec;
        spec.label = automation_label;
        spec.url = "index.html?view=" + automation_label;
        spec.title = "Tesmo";
        spec.width = 800;
        spec.height = 600;
        (void)windows.create(spec);
      }
    }
    return host.view(automation_label);
  });
  host.set_automation_close([&](const std::string& label) {
    (void)windows.close(label);
    if (!windows.exists("main") && !windows.exists(automation_label)) gtk_main_quit();
  });

  // Start-up and quit. The data owner lives as long as the process: the kernel releases the lock at exit.
  LoopExit exit;
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<data_owner::DataOwner> owner;
  bool shared_state_registered = false;

  SetupHooks hooks;
  hooks.open_application = [&](const std::filesystem::path& db, data_owner::DataOwner taken) {
    state = std::make_unique<SharedState>(db, clocks, console);
    state->shutdown = shutdown;  // one flag for every thread, the activation listener's included
    panel.modal_open = state->panel_modal_open;
    panel.anchor = state->panel_anchor;
    bool hide = false;
    if (auto core = lock_core(*state)) {
      (*core)->owner = std::make_shared<data_owner::DataOwner>(std::move(taken));
      (void)(*core)->ensure_open();  // a closed store is retried by every later use
      hide = (*core)->hide_dock_icon;
    }
    start_dispatcher();
    return hide;
  };
  hooks.apply_dock_policy = [&](bool hide) { apply_dock_policy(window_context, hide); };
  hooks.register_shared_state = [&] { shared_state_registered = true; };
  hooks.apply_stored_language = [&] {
    auto core = lock_core(*state);
    if (core && (*core)->store) i18n::set_current(i18n::lang_from_store(*(*core)->store, environment));
  };
  hooks.activation = {[&](bool any) { return activation_step(window_context, any); },
                      [&] { return panel_ready_step(window_context); }};
  hooks.shutdown = shutdown;
  auto sleep_wake_seen = std::make_shared<std::atomic<bool>>(false);
  auto rest_sleep = std::make_shared<std::atomic<bool>>(false);
  hooks.register_sleep_observers = [&] {
    std::shared_ptr<std::atomic<std::uint64_t>> wake_word;
    if (auto core = lock_core(*state)) wake_word = (*core)->wake_word;
    if (!wake_word) return;
    sleep_observer::register_sleep_wake_observers(sleep, main_thread, sleep_observer::SleepWakeTargets{wake_word, sleep_wake_seen, rest_sleep, {}});
  };
  hooks.register_shortcuts = [&] { return register_stored_shortcuts(shortcut_context, *state); };
  // The focus ticker is the one feature thread built so far; a thread that cannot be created is skipped silently.
  // Its Rest Space, device and idle hooks stay empty until those features exist.
  hooks.start_feature_threads = [&] { (void)start_focus_ticker(*state, platform, rest_sleep, FocusTickerHooks{}); };
  hooks.onboarding_completed = [&] {
    auto core = lock_core(*state);
    if (!core || !(*core)->store) return false;
    auto value = (*core)->store->get_metadata("app_onboarding_completed");
    return value && *value && **value == "1";
  };
  hooks.open_main_with_section = [&](const std::optional<std::string>& section) {
    // In a test session the driver asks for the window itself.
    if (!automation) (void)open_main_with_section(window_context, section);
  };

  QuitHooks quit;
  quit.shared_state_registered = [&] { return shared_state_registered; };
  quit.shutdown = shutdown;
  quit.pause_and_close = [&] {
    if (state) pause_and_close_store(*state, clocks);
  };
  ExitRequestSources exit_requests([&] { handle_exit_request(quit, std::cerr); }, exit);

  // The tray icon (steps 13-14). Its quit pauses what runs, then ends the loop with status 0. The Rest Space
  // window is not built yet, so "Start Full-Screen Rest" does nothing. The shared state exists by then (step 5),
  // so the first render draws the stored state and redraws from AppCore are installed.
  std::shared_ptr<TrayControls> tray_controls;
  TrayMenuActions tray_actions;
  tray_actions.quit = [&] {
    graceful_pause_before_quit(quit, std::cerr);
    exit.request_exit(kExitOk);
  };
  hooks.build_tray = [&]() -> std::expected<void, std::string> {
    auto built = build_tray_icon(window_context, state.get(), tray_actions);
    if (!built) return std::unexpected(built.error());
    tray_controls = *built;
    return {};
  };
  hooks.render_tray = [&] {
    TrayRenderSnapshot snapshot;
    if (state) {
      if (auto core = lock_core(*state)) snapshot = (*core)->tray_snapshot();
    }
    update_tray_ui(platform, tray_controls, snapshot);
  };

  SetupContext setup{platform, exit, std::cerr, std::move(hooks)};
  if (auto ready = setup_app(setup); !ready) {
    std::cerr << "Failed to setup app: " << ready.error() << "\n";
    std::fflush(nullptr);
    _exit(kExitFailure);
  }

  gtk_main();
  shutdown->store(true);
  main_thread.close();
  std::fflush(nullptr);
  // Background threads are never joined: the process ends here, before any static destructor can race them.
  _exit(exit.status());
}
