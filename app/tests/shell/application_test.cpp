// The program's real wiring, started against the fakes: what a first start builds, that every area's commands
// answer through the one dispatcher, and what quit leaves behind.
#include "shell/application.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake/fake_platform.hpp"
#include "rest/rest_window.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using namespace std::chrono_literals;

class RecordingExit final : public ExitControl {
 public:
  void request_exit(int status) override { statuses.push_back(status); }
  std::vector<int> statuses;
};

class ApplicationWiring : public ::testing::Test {
 protected:
  ApplicationWiring() {
    fakes.environment.set("TESMO_DATA_DIR", (tmp.path() / "data").string());
    fakes.environment.set("HOME", tmp.path().string());
  }
  ~ApplicationWiring() override {
    if (app) app->stop_threads();
    std::this_thread::sleep_for(300ms);  // the activation listener sees the flag before the fakes go
  }

  Application& make(ApplicationOptions options = {.automation = false, .start_feature_threads = false}) {
    app = std::make_unique<Application>(fakes.platform(), exit, err, options);
    return *app;
  }

  CommandReply call(std::string_view name, std::string_view args = "{}", std::string label = "main") {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    auto replies = std::make_shared<std::atomic<int>>(0);
    CommandRequest request{std::string(name), std::string(args), std::move(label), [promise, replies](CommandReply r) {
                             if (replies->fetch_add(1) == 0) promise->set_value(std::move(r));
                           }};
    if (!app->dispatch(std::move(request))) return std::unexpected(std::string("not dispatched"));
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (future.wait_for(1ms) != std::future_status::ready) {
      fakes.main_thread.run_pending();
      if (std::chrono::steady_clock::now() >= deadline) return std::unexpected(std::string("no reply"));
    }
    fakes.main_thread.run_pending();
    return future.get();
  }

  tesmo_test::TempDir tmp;
  fake::FakePlatform fakes;
  RecordingExit exit;
  std::ostringstream err;
  std::unique_ptr<Application> app;
};

TEST_F(ApplicationWiring, AFirstStartOpensTheStoreBuildsTheTrayRegistersTheShortcutsAndOpensTheMainWindow) {
  Application& application = make();
  EXPECT_FALSE(application.dispatch(CommandRequest{"get_bootstrap", "{}", "main", [](CommandReply) {}}))
      << "no dispatcher before start-up";
  auto started = application.start();
  ASSERT_TRUE(started.has_value()) << started.error();
  EXPECT_TRUE(exit.statuses.empty());
  EXPECT_EQ(err.str(), "");

  ASSERT_NE(application.state(), nullptr);
  {
    auto core = lock_core(*application.state());
    ASSERT_TRUE(core.has_value());
    EXPECT_TRUE((*core)->store.has_value()) << "the store opens at start-up";
  }
  EXPECT_TRUE(fakes.tray.exists());
  EXPECT_NE(application.tray_controls(), nullptr);
  EXPECT_FALSE(fakes.tray.menu().empty());
  EXPECT_EQ(fakes.shortcuts.registered().size(), 3u) << "clipboard, quick search and quick capture";
  EXPECT_TRUE(fakes.windows.exists("main")) << "first use shows the tasks";
}

TEST_F(ApplicationWiring, EveryAreaAnswersThroughTheOneDispatcher) {
  ASSERT_TRUE(make().start().has_value());
  // The shell, tasks, focus, the snapshots and the data storage, each through the registry the program builds.
  auto task = call("create_task", R"({"input":{"title":"Write the report"}})");
  ASSERT_TRUE(task.has_value()) << task.error();
  auto focus = call("focus_start", nlohmann::json{{"taskId", nlohmann::json::parse(*task)["id"]}}.dump());
  ASSERT_TRUE(focus.has_value()) << focus.error();
  EXPECT_EQ(nlohmann::json::parse(*focus)["taskTitle"], "Write the report");
  EXPECT_EQ(call("pomodoro_start").error(), "active_focus_exists");
  auto bootstrap = call("get_bootstrap");
  ASSERT_TRUE(bootstrap.has_value()) << bootstrap.error();
  EXPECT_EQ(nlohmann::json::parse(*bootstrap)["tasks"].size(), 1u);
  EXPECT_TRUE(call("get_footprint", R"({"days":7})").has_value());
  EXPECT_TRUE(call("shell_status").has_value());
  EXPECT_TRUE(call("get_data_storage").has_value());
  EXPECT_TRUE(call("get_product_readiness").has_value());
  EXPECT_TRUE(call("get_shortcut_settings").has_value());
  EXPECT_TRUE(call("set_theme_mode", R"({"mode":"dark"})").has_value());
  EXPECT_EQ(call("no_such_command").error(), "not dispatched") << "an unknown name never reaches a body";
}

TEST_F(ApplicationWiring, QuitPausesTheRunningFocusClosesTheStoreAndExitsWithZero) {
  Application& application = make();
  ASSERT_TRUE(application.start().has_value());
  ASSERT_TRUE(call("focus_start").has_value());
  fakes.clocks.advance_ns(3'000'000'000);
  application.quit();
  EXPECT_EQ(exit.statuses, (std::vector<int>{0}));
  auto core = lock_core(*application.state());
  ASSERT_TRUE(core.has_value());
  EXPECT_FALSE((*core)->store.has_value());
  auto store = (*core)->ensure_open();
  ASSERT_TRUE(store.has_value());
  auto active = (*store)->get_active_focus();
  ASSERT_TRUE(active.has_value() && active->has_value());
  EXPECT_EQ((*active)->status, tesmo_core::ActiveFocusStatus::Paused);
}

// The tray's "Start Full-Screen Rest" starts a break of its own; quitting closes its window first and journals
// it with the end "quit" before the store closes.
TEST_F(ApplicationWiring, TheTrayStartsABreakAndQuitJournalsItAsQuit) {
  Application& application = make();
  ASSERT_TRUE(application.start().has_value());
  fakes.tray.click_menu("start_rest_space");
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (!fakes.rest_presentation.up() && std::chrono::steady_clock::now() < deadline) {
    fakes.main_thread.run_pending();
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(fakes.rest_presentation.up());
  EXPECT_TRUE(fakes.windows.exists("rest-space"));
  fakes.clocks.advance_ns(2'000'000'000);

  application.quit();
  EXPECT_FALSE(fakes.windows.exists("rest-space"));
  EXPECT_FALSE(fakes.rest_presentation.up());
  auto core = lock_core(*application.state());
  ASSERT_TRUE(core.has_value());
  auto store = (*core)->ensure_open();
  ASSERT_TRUE(store.has_value());
  auto runs = (*store)->metadata_with_prefix("rest_space_run:");
  ASSERT_TRUE(runs.has_value());
  ASSERT_EQ(runs->size(), 1u);
  auto run = nlohmann::json::parse(runs->front().second);
  EXPECT_EQ(run["end"], "quit");
  EXPECT_EQ(run["kind"], "short");
  EXPECT_EQ(run["elapsedSec"], 2);
  EXPECT_EQ((*store)->get_metadata("rest_space_active")->value_or("<missing>"), "");
}

TEST_F(ApplicationWiring, UnderADriverNoWindowOpensByItselfAndTheDriverGetsTheOneItAsksFor) {
  Application& application = make({.automation = true, .start_feature_threads = false});
  ASSERT_TRUE(application.start().has_value());
  EXPECT_FALSE(fakes.windows.exists("main"));
  application.open_window_for_driver("clipboard");
  EXPECT_TRUE(fakes.windows.exists("clipboard"));
  application.open_window_for_driver("main");
  EXPECT_TRUE(fakes.windows.exists("main"));
}

TEST_F(ApplicationWiring, AnOnboardedStartOpensNoWindow) {
  {
    Application& first = make();
    ASSERT_TRUE(first.start().has_value());
    auto core = lock_core(*first.state());
    ASSERT_TRUE(core.has_value());
    ASSERT_TRUE((*core)->store->set_metadata("app_onboarding_completed", "1").has_value());
    (*core)->store.reset();
    (*core)->owner.reset();
  }
  app->stop_threads();
  std::this_thread::sleep_for(300ms);
  fake::FakePlatform second_fakes;
  second_fakes.environment.set("TESMO_DATA_DIR", (tmp.path() / "data").string());
  second_fakes.environment.set("HOME", tmp.path().string());
  RecordingExit second_exit;
  std::ostringstream second_err;
  auto second = std::make_unique<Application>(second_fakes.platform(), second_exit, second_err,
                                              ApplicationOptions{.automation = false, .start_feature_threads = false});
  app.reset();
  ASSERT_TRUE(second->start().has_value());
  EXPECT_TRUE(second_exit.statuses.empty()) << second_err.str();
  EXPECT_FALSE(second_fakes.windows.exists("main"));
  second->stop_threads();
  std::this_thread::sleep_for(300ms);
}

TEST_F(ApplicationWiring, TheDeviceMonitorKeepsItsSwitchAndHoldsBackAnAutomaticBreak) {
  ASSERT_TRUE(make().start().has_value());
  fakes.devices.set_camera("video0", {true, 1, 0});
  auto refused = [&] { return rest_window::start(app->rest_control(), rest::Kind::Eye, true); };

  // Off: the automatic start asks nothing of the devices.
  EXPECT_FALSE(refused().has_value());
  EXPECT_EQ(fakes.devices.list_reads(), 0);

  ASSERT_TRUE(call("set_device_monitoring", R"({"enabled":true})").has_value());
  fakes.events.clear();
  auto start = refused();
  ASSERT_FALSE(start.has_value());
  EXPECT_EQ(start.error(), "rest_space_busy");
  EXPECT_EQ(fakes.devices.list_reads(), 2) << "the start forces a read";
  EXPECT_EQ(fakes.events.names(), std::vector<std::string>{"tesmo://device-privacy-changed"});
  EXPECT_FALSE(refused().has_value());
  EXPECT_EQ(fakes.devices.list_reads(), 4) << "forced again inside the 5 s window";
  EXPECT_EQ(nlohmann::json::parse(*call("get_device_privacy"))["cameraOccupancy"], "inUse");

  // The switch comes back with the next start.
  app->stop_threads();
  app.reset();
  ASSERT_TRUE(make().start().has_value());
  ASSERT_NE(app->device_monitor(), nullptr);
  EXPECT_TRUE((*app->device_monitor()->guarded().lock())->enabled());
}

}  // namespace
}  // namespace tesmo
