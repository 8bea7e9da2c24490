#include "shell/setup.hpp"

#include "i18n/i18n.hpp"
#include "manifest/manifest.hpp"
#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"
#include "data/pending_restore.hpp"
#include "focus/model/focus_lifecycle.hpp"

namespace tesmo {

namespace fs = std::filesystem;

std::expected<fs::path, std::string> resolve_database_path(const Environment& environment) {
  if (auto dir = environment.get("TESMO_DATA_DIR"); dir && !dir->empty()) return fs::path(*dir) / "tesmo.sqlite3";
  fs::path base;
  if (auto xdg = environment.get("XDG_DATA_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
    base = *xdg;
  } else if (auto home = environment.get("HOME"); home && !home->empty()) {
    base = fs::path(*home) / ".local" / "share";
  } else {
    return std::unexpected(std::string("the application data folder cannot be resolved: HOME is not set"));
  }
  return base / std::string(manifest::identity().identifier) / "tesmo.sqlite3";
}

std::expected<void, std::string> setup_app(SetupContext& context) {
  SetupHooks& hooks = context.hooks;
  std::ostream& err = context.err;

  // Automatic and sudden termination have no counterpart on Linux.
  // Data folder and database path.
  auto database_path = resolve_database_path(context.platform.environment);
  if (!database_path) return std::unexpected(database_path.error());
  const fs::path folder = database_path->parent_path();
  if (folder.empty() || folder == *database_path) return std::unexpected(std::string("missing data directory"));

  // Single instance.
  auto owner = data_owner::DataOwner::acquire(folder, context.platform.environment);
  if (!owner) {
    if (owner.error().kind != std::errc::operation_would_block) return std::unexpected(owner.error().message);
    auto handed = data_owner::DataOwner::request_activation(folder, context.handover_deadline);
    if (handed) {
      context.exit.request_exit(kExitOk);
      return {};
    }
    err << "Tesmo could not activate its existing window: " << handed.error().message << "\n";
    // A second instance never opens the store, so it cannot know the stored language; it speaks the system's
    // language as the language probe reads it, which is what a "system" setting shows too. The interface's
    // initial language (Chinese) would leave an English desktop with a message its user may not read.
    const bool english = !i18n::detect_system_chinese(context.platform.environment);
    context.platform.notifier.notify("Tesmo",
                                     i18n::tr(english, "Could not open the running panel. Use the tray icon."));
    context.exit.request_exit(kExitFailure);
    return {};
  }
  const fs::path canonical = owner->dir();
  const fs::path db = canonical / "tesmo.sqlite3";

  // Pending restore.
  if (auto restored = apply_pending_restore(db, context.platform.clocks); !restored) {
    err << "Tesmo pending restore was not applied: " << restored.error() << "\n";
  }

  // Shared objects, AppCore, the store.
  bool hide_dock_icon = false;
  if (hooks.open_application) hide_dock_icon = hooks.open_application(db, std::move(*owner));
  // Dock policy, then the shared state and the island controller registered.
  if (hooks.apply_dock_policy) hooks.apply_dock_policy(hide_dock_icon);
  if (hooks.register_shared_state) hooks.register_shared_state();
  if (hooks.register_island_controller) hooks.register_island_controller();
  // The island: a failure is reported and start-up goes on.
  if (hooks.build_island_window) {
    if (auto built = hooks.build_island_window(); !built) {
      err << "Tesmo could not build Living Island window: " << built.error() << "\n";
    }
  }
  if (hooks.start_island_watcher) hooks.start_island_watcher();
  // Language before anything translated is built.
  if (hooks.apply_stored_language) hooks.apply_stored_language();
  // Tray: a failure aborts start-up.
  if (hooks.build_tray) {
    if (auto built = hooks.build_tray(); !built) return std::unexpected(built.error());
  }
  if (hooks.render_tray) hooks.render_tray();
  if (hooks.start_page_loads) hooks.start_page_loads();
  // Panel activation for later launches: a thread that cannot start aborts start-up.
  auto shutdown = hooks.shutdown ? hooks.shutdown : std::make_shared<std::atomic<bool>>(false);
  if (auto started = data_owner::start_activation_listener(context.platform.main_thread, hooks.activation, shutdown,
                                                           canonical, context.activation_timing);
      !started) {
    return std::unexpected(started.error());
  }
  // Sleep observers, then the feature threads.
  if (hooks.register_sleep_observers) hooks.register_sleep_observers();
  if (hooks.start_feature_threads) hooks.start_feature_threads();
  // Shortcuts; their failures are written after the lock is released.
  if (hooks.register_shortcuts) {
    for (const auto& [action, error] : hooks.register_shortcuts()) {
      err << "Tesmo " << action << " shortcut unavailable: " << error << "\n";
    }
  }
  // First use opens the main window on the tasks.
  const bool onboarded = hooks.onboarding_completed ? hooks.onboarding_completed() : false;
  if (!onboarded && hooks.open_main_with_section) hooks.open_main_with_section(std::string("tasks"));
  // Login item follows the executable's current location.
  if (context.platform.login_item.enabled()) (void)context.platform.login_item.set_enabled(true);
  return {};
}

void pause_and_close_store(SharedState& state, Clocks& clocks) {
  auto guard = state.core->lock();
  if (!guard) return;
  AppCore& core = **guard;
  const std::uint64_t mono = core.sample_timer_clock();
  auto now = wall_now(clocks);
  focus_lifecycle::pause_for_quit(core.focus_timer, core.pomodoro, core.store ? &*core.store : nullptr, mono,
                                  now ? std::optional(*now) : std::nullopt);
  core.refresh_timer_running_flag();
  if (core.store) {
    (void)core.store->checkpoint_wal();
    core.store.reset();
  }
  // The clipboard watcher waits for a change rather than beating: it sees the raised shutdown flag now.
  core.clipboard_wake->notify();
}

void graceful_pause_before_quit(QuitHooks& hooks, std::ostream& err) {
  if (hooks.finish_rest) {
    if (auto kept = hooks.finish_rest()) err << "Tesmo rest journal retained for restart: " << *kept << "\n";
  }
  if (!hooks.shared_state_registered || !hooks.shared_state_registered()) return;
  // Raised before the lock, so background threads stop at their next beat even while this waits for it.
  if (hooks.shutdown) hooks.shutdown->store(true);
  if (hooks.pause_and_close) hooks.pause_and_close();
}

void handle_exit_request(QuitHooks& hooks, std::ostream& err) {
  if (hooks.destroy_rest_window) hooks.destroy_rest_window();
  graceful_pause_before_quit(hooks, err);
}

}  // namespace tesmo
