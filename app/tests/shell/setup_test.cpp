#include "shell/setup.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "fake/fake_platform.hpp"
#include "runtime/app_core.hpp"
#include "data/pending_restore.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordingExit final : public ExitControl {
 public:
  void request_exit(int status) override { statuses.push_back(status); }
  std::vector<int> statuses;
};

class Setup : public ::testing::Test {
 protected:
  // The data folder's owner is checked against HOME's: the test's own folder, owned by the user running it.
  Setup() { fakes.environment.set("HOME", tmp.path().string()); }

  tesmo_test::TempDir tmp;
  fake::FakePlatform fakes;
  Platform platform = fakes.platform();
  RecordingExit exit;
  std::ostringstream err;
  std::vector<std::string> steps;
  std::shared_ptr<std::atomic<bool>> shutdown = std::make_shared<std::atomic<bool>>(false);
  std::optional<fs::path> opened_db;

  fs::path data() const { return tmp.path() / "data"; }

  SetupContext context() {
    SetupHooks h;
    auto log = [this](std::string name) { return [this, name] { steps.push_back(name); }; };
    h.open_application = [this](const fs::path& db, data_owner::DataOwner owner) {
      steps.push_back("open_application");
      opened_db = db;
      held_owner = std::make_shared<data_owner::DataOwner>(std::move(owner));
      return true;
    };
    h.apply_dock_policy = [this](bool hide) { steps.push_back(hide ? "dock hide" : "dock show"); };
    h.register_shared_state = log("register_shared_state");
    h.register_island_controller = log("register_island_controller");
    h.build_island_window = [this]() -> std::expected<void, std::string> {
      steps.push_back("build_island_window");
      if (island_error) return std::unexpected(*island_error);
      return {};
    };
    h.start_island_watcher = log("start_island_watcher");
    h.apply_stored_language = log("apply_stored_language");
    h.build_tray = [this]() -> std::expected<void, std::string> {
      steps.push_back("build_tray");
      if (tray_error) return std::unexpected(*tray_error);
      return {};
    };
    h.render_tray = log("render_tray");
    h.start_page_loads = log("start_page_loads");
    h.activation = {[](bool) -> std::optional<bool> { return true; }, [] { return true; }};
    h.shutdown = shutdown;
    h.register_sleep_observers = log("register_sleep_observers");
    h.start_feature_threads = log("start_feature_threads");
    h.register_shortcuts = [this] {
      steps.push_back("register_shortcuts");
      return shortcut_failures;
    };
    h.onboarding_completed = [this] {
      steps.push_back("onboarding_completed");
      return onboarded;
    };
    h.open_main_with_section = [this](const std::optional<std::string>& s) { steps.push_back("open_main " + s.value_or("-")); };
    return SetupContext{platform, exit, err, std::move(h), {5ms, 100ms, 1ms}, 300ms};
  }

  void TearDown() override {
    shutdown->store(true);
    std::this_thread::sleep_for(30ms);  // the listener sees the flag before the fakes go
  }

  std::optional<std::string> island_error;
  std::optional<std::string> tray_error;
  std::vector<std::pair<std::string, std::string>> shortcut_failures;
  bool onboarded = false;
  std::shared_ptr<data_owner::DataOwner> held_owner;
};

TEST_F(Setup, RunsItsStepsInOrder) {
  fakes.environment.set("TESMO_DATA_DIR", data().string());
  auto ctx = context();
  ASSERT_TRUE(setup_app(ctx));
  EXPECT_EQ(steps, (std::vector<std::string>{"open_application", "dock hide", "register_shared_state",
                                             "register_island_controller", "build_island_window",
                                             "start_island_watcher", "apply_stored_language", "build_tray",
                                             "render_tray", "start_page_loads", "register_sleep_observers",
                                             "start_feature_threads",
                                             "register_shortcuts", "onboarding_completed", "open_main tasks"}));
  EXPECT_EQ(opened_db, fs::canonical(data()) / "tesmo.sqlite3");
  EXPECT_TRUE(exit.statuses.empty());
  EXPECT_EQ(err.str(), "");
}

TEST_F(Setup, FailuresThatGoOnAndFailuresThatAbort) {
  fakes.environment.set("TESMO_DATA_DIR", data().string());
  fs::create_directories(data());
  std::ofstream(data() / kPendingRestoreName) << "not json";
  island_error = "no display";
  shortcut_failures = {{"clipboard", "accelerator already registered"}, {"quick_search", "refused"}};
  onboarded = true;
  fakes.login_item.set_enabled(true);
  auto ctx = context();
  ASSERT_TRUE(setup_app(ctx));
  EXPECT_EQ(err.str(),
            "Tesmo pending restore was not applied: restore_request_invalid\n"
            "Tesmo could not build Living Island window: no display\n"
            "Tesmo clipboard shortcut unavailable: accelerator already registered\n"
            "Tesmo quick_search shortcut unavailable: refused\n");
  EXPECT_EQ(steps.back(), "onboarding_completed") << "onboarded: no window at start";
  EXPECT_TRUE(fakes.login_item.enabled());

  // A tray that cannot be built aborts: nothing after it runs.
  Setup::TearDown();
  shutdown = std::make_shared<std::atomic<bool>>(false);
  held_owner.reset();
  steps.clear();
  tray_error = "tray image";
  auto again = context();
  auto result = setup_app(again);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "tray image");
  EXPECT_EQ(steps.back(), "build_tray");
}

TEST_F(Setup, DataFolderRules) {
  fakes.environment.set("TESMO_DATA_DIR", "relative/place");
  auto ctx = context();
  auto relative = setup_app(ctx);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error(), "data directory must be absolute");
  EXPECT_TRUE(steps.empty());

  fakes.environment.set("TESMO_DATA_DIR", "");
  fakes.environment.set("XDG_DATA_HOME", (tmp.path() / "xdg").string());
  EXPECT_EQ(resolve_database_path(fakes.environment), tmp.path() / "xdg" / "app.tesmo.Tesmo" / "tesmo.sqlite3");
  fakes.environment.set("XDG_DATA_HOME", "not/absolute");
  fakes.environment.set("HOME", "/home/someone");
  EXPECT_EQ(resolve_database_path(fakes.environment), fs::path("/home/someone/.local/share/app.tesmo.Tesmo/tesmo.sqlite3"));
  fakes.environment.unset("HOME");
  fakes.environment.unset("XDG_DATA_HOME");
  EXPECT_FALSE(resolve_database_path(fakes.environment));
}

TEST_F(Setup, ASecondInstanceHandsOverAndLeaves) {
  fakes.environment.set("TESMO_DATA_DIR", data().string());
  auto running = data_owner::DataOwner::acquire(data(), fakes.environment);
  ASSERT_TRUE(running);

  // Nobody takes the request: the activation error, the notice in the system's language, status 1.
  fakes.environment.set("LANGUAGE", "en_US");
  auto ctx = context();
  ASSERT_TRUE(setup_app(ctx));
  EXPECT_EQ(exit.statuses, std::vector<int>{kExitFailure});
  EXPECT_EQ(err.str(), "Tesmo could not activate its existing window: existing Tesmo instance did not confirm panel activation\n");
  ASSERT_EQ(fakes.notifier.sent().size(), 1u);
  EXPECT_EQ(fakes.notifier.sent()[0].title, "Tesmo");
  EXPECT_EQ(fakes.notifier.sent()[0].body, "Could not open the running panel. Use the tray icon.");
  EXPECT_TRUE(steps.empty()) << "a second instance never opens the database";

  // A Chinese desktop gets the same notice in Chinese.
  fakes.environment.set("LANGUAGE", "zh_CN:en_US");
  exit.statuses.clear();
  auto chinese = context();
  ASSERT_TRUE(setup_app(chinese));
  EXPECT_EQ(exit.statuses, std::vector<int>{kExitFailure});
  ASSERT_EQ(fakes.notifier.sent().size(), 2u);
  EXPECT_EQ(fakes.notifier.sent()[1].body, "未能唤起已运行的面板，请使用托盘图标打开。");

  // The running one takes it: status 0, nothing else.
  // The wait for the taker is far longer than a loaded machine needs: it ends as soon as the request is taken.
  std::atomic<bool> asked{false};
  std::thread taker([&] {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!asked.load() && std::chrono::steady_clock::now() < give_up) {
      auto pending = data_owner::DataOwner::pending_activations(running->dir());
      if (pending && !pending->empty()) {
        fs::remove((*pending)[0]);
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  exit.statuses.clear();
  auto again = context();
  again.handover_deadline = 60s;
  const auto handed = setup_app(again);
  asked = true;
  taker.join();
  ASSERT_TRUE(handed.has_value()) << handed.error();
  EXPECT_EQ(exit.statuses, std::vector<int>{kExitOk});
  EXPECT_TRUE(steps.empty());
}

TEST(Quit, GracefulPauseOrderAndRepeats) {
  std::vector<std::string> log;
  std::ostringstream err;
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  bool registered = false;
  QuitHooks hooks;
  hooks.finish_rest = [&]() -> std::optional<std::string> {
    log.push_back("finish_rest");
    return std::string("storage_unavailable");
  };
  hooks.shared_state_registered = [&] { return registered; };
  hooks.shutdown = shutdown;
  hooks.pause_and_close = [&] {
    log.push_back(shutdown->load() ? "pause_and_close after shutdown" : "pause_and_close before shutdown");
  };
  hooks.destroy_rest_window = [&] { log.push_back("destroy_rest_window"); };

  // Before setup registered the shared state only the rest step is tried.
  handle_exit_request(hooks, err);
  EXPECT_EQ(log, (std::vector<std::string>{"destroy_rest_window", "finish_rest"}));
  EXPECT_FALSE(shutdown->load());
  EXPECT_EQ(err.str(), "Tesmo rest journal retained for restart: storage_unavailable\n");

  registered = true;
  log.clear();
  graceful_pause_before_quit(hooks, err);
  graceful_pause_before_quit(hooks, err);
  EXPECT_EQ(log, (std::vector<std::string>{"finish_rest", "pause_and_close after shutdown", "finish_rest",
                                           "pause_and_close after shutdown"}));
}

}  // namespace
}  // namespace tesmo

namespace tesmo {
namespace {

// Quitting with a focus running stores it paused for app_quit with its recovery flag, and closes the store; a
// second run changes nothing.
TEST(Quit, PauseAndCloseStoresTheRunningFocusPaused) {
  tesmo_test::TempDir tmp;
  fake::FakeClocks clocks;
  fake::FakeConsole console;
  clocks.set_wall(1'800'000'000);
  const auto db = tmp.path() / "tesmo.sqlite3";
  SharedState state(db, clocks, console);
  {
    auto core = lock_core(state);
    ASSERT_TRUE(core);
    auto store = (*core)->ensure_open();
    ASSERT_TRUE(store) << store.error();
    const auto mono = (*core)->sample_timer_clock();
    ASSERT_TRUE((*core)->focus_timer.start(**store, std::nullopt, mono, *tesmo_core::time::Timestamp::create(1'800'000'000)));
  }
  pause_and_close_store(state, clocks);
  pause_and_close_store(state, clocks);
  {
    auto core = lock_core(state);
    ASSERT_TRUE(core);
    EXPECT_FALSE((*core)->store.has_value());
    EXPECT_FALSE((*core)->timer_running_flag->load());
  }
  auto reopened = tesmo_core::store::Store::open(db, *tesmo_core::time::ReportZone::find(kAppReportZone));
  ASSERT_TRUE(reopened);
  auto active = reopened->get_active_focus();
  ASSERT_TRUE(active && *active);
  EXPECT_EQ((*active)->status, tesmo_core::ActiveFocusStatus::Paused);
  ASSERT_TRUE((*active)->pause_reason.has_value());
  EXPECT_EQ((*active)->pause_reason->text(), "app_quit");
  EXPECT_TRUE((*active)->needs_recovery_ack);
}

}  // namespace
}  // namespace tesmo
