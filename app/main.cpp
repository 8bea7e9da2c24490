// Tesmo's entry on a Linux desktop: checks the generated manifest on a thread with an 8 MiB stack, forces the X11
// backend of GDK (window placement, keep-above, key grabs and idle time do not exist under native Wayland), picks
// a renderer that draws without a GPU and keeps the GL stack out of the process where nothing needs it
// (graphics_environment.hpp), wires the Linux ports into the application and hands the main thread to the GTK loop.

#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "linux/canberra_chime.hpp"
#include "linux/gtk_clipboard.hpp"
#include "linux/ewmh_frontmost_app.hpp"
#include "linux/gtk_app_icons.hpp"
#include "linux/logind_graphics_session.hpp"
#include "linux/exit_requests.hpp"
#include "linux/gdk_screens.hpp"
#include "linux/graphics_environment.hpp"
#include "linux/gtk_island_window.hpp"
#include "linux/gtk_rest_presentation.hpp"
#include "linux/gtk_main_thread.hpp"
#include "linux/gtk_windows.hpp"
#include "linux/linux_tray.hpp"
#include "linux/libnotify_notifier.hpp"
#include "linux/logind_sleep_source.hpp"
#include "linux/procfs_device_use.hpp"
#include "linux/posix_ports.hpp"
#include "linux/webview_event_sink.hpp"
#include "linux/webview_host.hpp"
#include "linux/window_icon.hpp"
#include "linux/xdg_autostart_login_item.hpp"
#include "linux/xdg_open_file_opener.hpp"
#include "linux/x11_shortcuts.hpp"
#include "linux/xss_idle_time.hpp"
#include "manifest/manifest.hpp"
#include "runtime/bridge.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/event_listeners.hpp"
#include "i18n/i18n.hpp"
#include "runtime/local_trace.hpp"
#include "shell/allocator_tuning.hpp"
#include "shell/application.hpp"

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
  tesmo::use_one_heap();  // before any thread: the setting holds for heaps made from here on
  // The trace (TESMO_DIAGNOSTICS) is set up before anything else, so its first line is this process's start.
  static tesmo::linux_platform::PosixClocks trace_clocks;
  tesmo::local_trace::record_process_start(tesmo::linux_platform::ProcessEnvironment{}, trace_clocks);
  // Before any thread too (the manifest's own comes next): setenv is not safe against a getenv running beside it,
  // and GTK, GDBus and WebKit start threads of their own that read the environment.
  tesmo::linux_platform::prepare_graphics_environment();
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
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "Error: cannot open display\n";
    return 1;
  }
  // Every window the program builds shows Tesmo's mark unless it sets an icon of its own.
  tesmo::linux_platform::install_default_window_icon();

  using namespace tesmo;
  using namespace tesmo::linux_platform;

  GtkMainThread main_thread;
  EventListeners listeners;
  Application* application_ptr = nullptr;  // set before the loop runs; pages call in only from the loop
  Bridge bridge([&application_ptr](CommandRequest request) {
    return application_ptr != nullptr && application_ptr->dispatch(std::move(request));
  }, listeners);
  WebviewHost host(WebviewHost::Options{automation, i18n::preferred_languages(ProcessEnvironment{})}, bridge, listeners,
                   main_thread);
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
  XdgAutostartLoginItem login_item(environment, std::string(manifest::identity().identifier));
  XdgOpenFileOpener file_opener;
  StderrConsole console;
  // Storage errors met where no platform is at hand are written to the process's console.
  StorageErrorConsole storage_errors(console);
  GtkRestPresentation rest_presentation(windows);
  XssIdleTime idle;
  EwmhFrontmostApp frontmost({}, "/proc",
                             FrontmostApp{std::string(manifest::identity().identifier),
                                          std::string(manifest::identity().product_name)});
  ProcfsDeviceUse devices;
  GdkScreens screens;
  GtkIslandWindow island_window(windows);
  GtkSelectionClipboard clipboard(main_thread);
  LogindGraphicsSession session;
  GtkAppIcons app_icons;
  Platform platform{.main_thread = main_thread,
                    .events = events,
                    .clocks = clocks,
                    .environment = environment,
                    .processes = processes,
                    .sleep = sleep,
                    .windows = windows,
                    .tray = tray,
                    .shortcuts = shortcuts,
                    .notifier = notifier,
                    .chime = chime,
                    .login_item = login_item,
                    .console = console,
                    .rest_presentation = rest_presentation,
                    .idle = idle,
                    .file_opener = file_opener,
                    .frontmost = frontmost,
                    .devices = devices,
                    .screens = screens,
                    .island_window = island_window,
                    .clipboard = clipboard,
                    .session = session,
                    .app_icons = app_icons};

  LoopExit exit;
  Application application(platform, exit, std::cerr, ApplicationOptions{.automation = automation});
  application_ptr = &application;

  host.set_automation_view([&]() -> WebKitWebView* {
    application.open_window_for_driver(automation_label);
    return host.view(automation_label);
  });
  host.set_automation_close([&](const std::string& label) {
    (void)windows.close(label);
    if (!windows.exists("main") && !windows.exists(automation_label)) gtk_main_quit();
  });
  ExitRequestSources exit_requests([&] { application.handle_exit_request(); }, exit);

  if (auto ready = application.start(); !ready) {
    std::cerr << "Failed to setup app: " << ready.error() << "\n";
    std::fflush(nullptr);
    _exit(kExitFailure);
  }

  gtk_main();
  application.stop_threads();
  main_thread.close();
  // What we copied back stays on the clipboard after we leave when a clipboard manager takes it.
  clipboard.hand_over();
  // A notice still queued (a second launch that could not hand over posts one just before it leaves) reaches
  // the server first; a hung server holds the exit up for a second at most.
  (void)notifier.flush_for(std::chrono::seconds(1));
  std::fflush(nullptr);
  // Background threads are never joined: the process ends here, before any static destructor can race them.
  _exit(exit.status());
}
