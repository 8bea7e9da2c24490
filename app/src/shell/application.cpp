#include "shell/application.hpp"

#include <cassert>
#include <utility>

#include "clipboard/clipboard_commands.hpp"
#include "clipboard/clipboard_watcher.hpp"
#include "data/bootstrap.hpp"
#include "data/data_storage.hpp"
#include "data/footprint.hpp"
#include "data/readiness_commands.hpp"
#include "data/third_party_notices.hpp"
#include "focus/focus_commands.hpp"
#include "focus/focus_ticker.hpp"
#include "i18n/i18n.hpp"
#include "island/island_commands.hpp"
#include "rest/rest_commands.hpp"
#include "rest/wellness_gentle.hpp"
#include "runtime/sleep_observer.hpp"
#include "screen/screen_commands.hpp"
#include "screen/screen_sampler.hpp"
#include "screen/device_commands.hpp"
#include "shell/shell_commands.hpp"
#include "shell/tray/tray_render.hpp"
#include "tasks/task_commands.hpp"
#include "windows/quick_open.hpp"

namespace tesmo {

void register_application_commands(CommandRegistry& registry, ShellWindowContext& windows,
                                   ShortcutContext& shortcuts, island::IslandController& island,
                                   const rest_window::ControlPtr& rest, island::IslandSyncPtr island_sync) {
  // The shell: appearance, language, tray settings, status and release facts; its windows and shortcuts.
  register_shell_commands(registry);
  register_window_commands(registry, windows);
  register_quick_commands(registry, windows);
  register_shortcut_commands(registry, shortcuts);
  // The areas.
  register_task_commands(registry);
  register_focus_commands(registry);
  register_rest_commands(registry, rest);
  register_wellness_commands(registry);
  register_island_commands(registry, island, windows, std::move(island_sync));
  register_clipboard_commands(registry);
  register_screen_commands(registry);
  // The snapshots the pages read.
  register_bootstrap_commands(registry);
  register_footprint_commands(registry);
  // Where the data lives: backups, restore, purge and maintenance.
  register_data_storage_commands(registry);
  // The first-run guide and starting at login.
  register_readiness_commands(registry);
  register_notices_commands(registry);
}

Application::Application(Platform platform, ExitControl& exit, std::ostream& err, ApplicationOptions options)
    : platform_(platform),
      exit_(exit),
      err_(err),
      options_(options),
      window_context_{platform_, &panel_,
                      [this]() -> bool {
                        if (!state_) return false;
                        auto core = lock_core(*state_);
                        return core && (*core)->hide_dock_icon;
                      }},
      shortcut_context_{window_context_},
      island_sync_(std::make_shared<island::IslandSync>(platform_, island_)) {
  quit_hooks_.shared_state_registered = [this] { return shared_state_registered_; };
  quit_hooks_.shutdown = shutdown_;
  quit_hooks_.pause_and_close = [this] {
    if (state_) pause_and_close_store(*state_, platform_.clocks);
  };
  // A break is finished with the end "quit" before anything is paused; a failed journal write keeps its record,
  // which the next start journals as "interrupted".
  quit_hooks_.finish_rest = [this]() -> std::optional<std::string> {
    if (!rest_) return std::nullopt;
    auto finished = rest_window::finish(rest_, rest::End::Quit);
    return finished ? std::nullopt : std::optional<std::string>(finished.error());
  };
  quit_hooks_.destroy_rest_window = [this] {
    if (rest_) rest_window::destroy_window_on_main(rest_);
  };
}

bool Application::dispatch(CommandRequest request) {
  return dispatcher_ != nullptr && dispatcher_->dispatch_command(std::move(request));
}

void Application::start_dispatcher() {
  CommandRegistry registry;
  register_application_commands(registry, window_context_, shortcut_context_, island_, rest_, island_sync_);
  register_device_commands(registry, devices_);
  dispatcher_ = std::make_unique<Dispatcher>(std::move(registry), state_.get(), platform_);
}

void Application::open_application(const std::filesystem::path& db, data_owner::DataOwner owner) {
  state_ = std::make_unique<SharedState>(db, platform_.clocks, platform_.console);
  state_->shutdown = shutdown_;  // one flag for every thread, the activation listener's included
  panel_.modal_open = state_->panel_modal_open;
  panel_.anchor = state_->panel_anchor;
  // The camera and microphone monitor, switched as stored; a store that cannot be opened yet leaves it off.
  {
    tesmo_core::store::Store* store = nullptr;
    auto core = lock_core(*state_);
    if (core) {
      if (auto opened = (*core)->ensure_open()) store = *opened;
    }
    devices_ = device_privacy::DeviceMonitor::from_store(platform_.devices, platform_.clocks, store);
  }
  rest_ = std::make_shared<rest_window::Control>(rest_window::Control{
      platform_, state_.get(),
      [this](std::function<void()> task) { return dispatcher_ != nullptr && dispatcher_->spawn(std::move(task)); },
      // An automatic break does not cover the screen while the camera or microphone is in use. The monitor's
      // lock comes before AppCore's, so this runs with AppCore released.
      [devices = devices_, state = state_.get(), &events = platform_.events] {
        assert(!state->core->held_by_current_thread());
        (void)state;
        return device_privacy::refresh(*devices, events, true);
      },
      // The island hides while a break shows and returns when it ends, without waiting for its watcher.
      [sync = island_sync_](bool rest_running) { sync->pass(rest_running); }});
  if (auto core = lock_core(*state_)) {
    (*core)->owner = std::make_shared<data_owner::DataOwner>(std::move(owner));
    // A closed store is retried by every later use; first use is then taken as not onboarded.
    if (auto store = (*core)->ensure_open()) {
      auto value = (*store)->get_metadata("app_onboarding_completed");
      onboarding_completed_ = value && *value && **value == "1";
    }
  }
  start_dispatcher();
}

SetupHooks Application::setup_hooks() {
  SetupHooks hooks;
  hooks.open_application = [this](const std::filesystem::path& db, data_owner::DataOwner owner) {
    open_application(db, std::move(owner));
    auto core = lock_core(*state_);
    return core && (*core)->hide_dock_icon;
  };
  hooks.apply_dock_policy = [this](bool hide) { apply_dock_policy(window_context_, hide); };
  hooks.register_shared_state = [this] { shared_state_registered_ = true; };
  hooks.register_island_controller = [this] {
    if (auto core = lock_core(*state_)) island_.enabled->store((*core)->island_enabled);
  };
  // The island's window is built and placed in its turn; its page loads once the tray exists.
  hooks.build_island_window = [this] {
    platform_.windows.hold_page_loads();
    return island_sync_->build_window(state_.get());
  };
  // Like the feature threads, left out by a headless test of the wiring.
  hooks.start_island_watcher = [this] {
    if (!options_.start_feature_threads) return;
    (void)island::start_pointer_watcher(island::WatcherContext{island_sync_, state_->core, shutdown_, {}, {}, {}},
                                        &platform_.screens);
  };
  hooks.apply_stored_language = [this] {
    auto core = lock_core(*state_);
    if (core && (*core)->store) i18n::set_current(i18n::lang_from_store(*(*core)->store, platform_.environment));
  };
  hooks.build_tray = [this]() -> std::expected<void, std::string> {
    TrayMenuActions actions;
    actions.quit = [this] { quit(); };
    actions.start_rest_space = [this] {
      if (rest_) rest_window::show_from_tray(rest_);
    };
    auto built = build_tray_icon(window_context_, state_.get(), std::move(actions));
    if (!built) return std::unexpected(built.error());
    tray_controls_ = *built;
    return {};
  };
  hooks.render_tray = [this] {
    TrayRenderSnapshot snapshot;
    if (state_) {
      if (auto core = lock_core(*state_)) snapshot = (*core)->tray_snapshot();
    }
    update_tray_ui(platform_, tray_controls_, snapshot);
  };
  hooks.start_page_loads = [this] { platform_.windows.release_page_loads(); };
  hooks.activation = {[this](bool any) { return activation_step(window_context_, any); },
                      [this] { return panel_ready_step(window_context_); }};
  hooks.shutdown = shutdown_;
  hooks.register_sleep_observers = [this] {
    std::shared_ptr<std::atomic<std::uint64_t>> wake_word;
    if (auto core = lock_core(*state_)) wake_word = (*core)->wake_word;
    if (!wake_word) return;
    sleep_observer::register_sleep_wake_observers(
        platform_.sleep, platform_.main_thread,
        sleep_observer::SleepWakeTargets{wake_word, sleep_wake_seen_, rest_sleep_, [rest = rest_] {
                                            if (rest) rest_window::destroy_window_on_main(rest);
                                          }});
  };
  // A thread that cannot be created is skipped silently. The focus ticker drives Rest Space and the camera and
  // microphone monitor.
  hooks.start_feature_threads = [this] {
    if (!options_.start_feature_threads) return;
    (void)start_focus_ticker(*state_, platform_, rest_sleep_, rest_ticker_hooks());
    (void)wellness::start_gentle_thread(*state_, platform_, sleep_wake_seen_);
    (void)clipboard::start_clipboard_watcher(*state_, platform_);
    (void)start_screen_sampler(*state_, platform_);
  };
  hooks.register_shortcuts = [this] { return register_stored_shortcuts(shortcut_context_, *state_); };
  hooks.onboarding_completed = [this] { return onboarding_completed_; };
  hooks.open_main_with_section = [this](const std::optional<std::string>& section) {
    // In a test session the driver asks for the window itself.
    if (!options_.automation) (void)open_main_with_section(window_context_, section);
  };
  return hooks;
}

std::expected<void, std::string> Application::start() {
  SetupContext setup{platform_, exit_, err_, setup_hooks()};
  return setup_app(setup);
}

void Application::handle_exit_request() { tesmo::handle_exit_request(quit_hooks_, err_); }

FocusTickerHooks Application::rest_ticker_hooks() {
  FocusTickerHooks hooks;
  auto rest = rest_;
  hooks.finish_rest_after_sleep = [rest] { (void)rest_window::finish(rest, rest::End::Sleep); };
  hooks.rest_tick = [rest] { rest_window::tick(rest); };
  hooks.refresh_devices = [devices = devices_, &events = platform_.events] {
    if (devices) (void)device_privacy::refresh(*devices, events, false);
  };
  hooks.idle_seconds = [&idle = platform_.idle] { return idle.seconds_since_input(); };
  hooks.request_idle_rest = [rest, &main = platform_.main_thread](std::function<void(bool)> answer) {
    return main.post([rest, answer] { rest_window::handle_idle_prompt(rest, answer); });
  };
  return hooks;
}

void Application::quit() {
  // As the loop's own exit does: the break's window goes first, then the break is finished and the timers paused.
  tesmo::handle_exit_request(quit_hooks_, err_);
  exit_.request_exit(kExitOk);
}

void Application::open_window_for_driver(const std::string& label) {
  if (platform_.windows.exists(label)) return;
  if (label == "main") {
    (void)open_main_with_section(window_context_, std::nullopt);
  } else if (label == "panel") {
    // The real panel, shown and focused the way a tray click shows it, with its focus-loss handling.
    (void)show_panel_anchored(window_context_, std::nullopt);
  } else {
    WindowSpec spec;
    spec.label = label;
    spec.url = "index.html?view=" + label;
    spec.title = "Tesmo";
    spec.width = 800;
    spec.height = 600;
    (void)platform_.windows.create(spec);
  }
}

}  // namespace tesmo
