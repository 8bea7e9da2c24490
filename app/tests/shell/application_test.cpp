// The program's real wiring, started against the fakes: what a first start builds, that every area's commands
// answer through the one dispatcher, and what quit leaves behind.
#include "shell/application.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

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
  // The activation listener may outlive the fakes: with no request in its folder it touches nothing but that
  // folder, and it ends at its next look at the raised flag.
  ~ApplicationWiring() override {
    if (app) app->stop_threads();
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
    auto deadline = std::chrono::steady_clock::now() + 60s;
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
  // The island is built, placed and shown at start-up; its page then asks for its geometry.
  EXPECT_TRUE(fakes.windows.exists("island"));
  EXPECT_TRUE(fakes.island_window.visible());
  auto geometry = call("island_get_geometry", "{}", "island");
  ASSERT_TRUE(geometry.has_value()) << geometry.error();
  EXPECT_EQ(nlohmann::json::parse(*geometry)["visible"], true);
}

// A tray host only draws a menu item's key; nothing acts on it unless the program grabs that key. So whatever
// the menu shows beside an entry must be a live global shortcut: at start-up, after the shortcuts are rebound
// or cleared, and in the menu a language switch rebuilds.
TEST_F(ApplicationWiring, TheTrayMenuShowsNoKeyThatTheProgramDoesNotGrab) {
  ASSERT_TRUE(make().start().has_value());
  const auto every_hint_is_grabbed = [&](const char* when) {
    SCOPED_TRACE(when);
    const std::vector<TrayMenuItem> menu = fakes.tray.menu();
    ASSERT_EQ(menu.size(), 11u);
    for (const TrayMenuItem& entry : menu) {
      if (!entry.accelerator.empty()) {
        EXPECT_TRUE(fakes.shortcuts.is_registered(entry.accelerator)) << entry.id << " shows " << entry.accelerator;
      }
    }
  };
  every_hint_is_grabbed("at start-up");

  ASSERT_TRUE(call("set_shortcut", R"({"action":"clipboard","accelerator":"ctrl+alt+KeyN"})").has_value());
  ASSERT_TRUE(call("set_shortcut", R"({"action":"quick_capture","accelerator":" "})").has_value());
  EXPECT_EQ(fakes.shortcuts.registered(), (std::vector<std::string>{"control+alt+KeyN", "shift+super+KeyF"}));
  every_hint_is_grabbed("after rebinding");

  ASSERT_TRUE(call("set_app_language", R"({"language":"zh"})").has_value());
  ASSERT_EQ(fakes.tray.menu()[0].label, "新建待办") << "the menu was rebuilt";
  every_hint_is_grabbed("after a language switch");
  ASSERT_TRUE(call("set_app_language", R"({"language":"en"})").has_value());
  ASSERT_EQ(fakes.tray.menu()[0].label, "New Task");
  every_hint_is_grabbed("after switching back");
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
  auto deadline = std::chrono::steady_clock::now() + 60s;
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
}

// Every row of the settings table as the file holds it, read on a connection of its own.
std::map<std::string, std::string> stored_metadata(const std::filesystem::path& db) {
  std::map<std::string, std::string> rows;
  sqlite3* conn = nullptr;
  if (sqlite3_open_v2(db.c_str(), &conn, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(conn, "SELECT key, value FROM tesmo_metadata", -1, &stmt, nullptr) == SQLITE_OK) {
      while (sqlite3_step(stmt) == SQLITE_ROW) {
        rows[reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0))] =
            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      }
    }
    sqlite3_finalize(stmt);
  }
  sqlite3_close(conn);
  return rows;
}

// The settings table is read by every later start and by every other copy of Tesmo a backup reaches: each
// setting goes under its own key in its own text form ("1"/"0" switches, compact JSON in key order, decimal
// numbers, the shortcut's canonical text). The whole table is compared, so a renamed key or a changed form shows.
TEST_F(ApplicationWiring, EverySettingIsStoredUnderItsKeyInItsTextForm) {
  ASSERT_TRUE(make().start().has_value());
  const std::pair<const char*, const char*> calls[] = {
      {"set_theme_mode", R"({"mode":"dark"})"},
      {"set_accent_color", R"({"color":"pine"})"},
      {"set_nav_layout", R"({"layout":"rail"})"},
      {"set_window_opacity", R"({"opacity":"glass"})"},
      {"set_app_language", R"({"language":"en"})"},
      {"set_tray_display_mode", R"({"mode":"data"})"},
      {"set_tray_show_current_app", R"({"enabled":true})"},
      {"set_hide_dock_icon", R"({"enabled":true})"},
      {"set_shortcut", R"({"action":"quick_search","accelerator":"ctrl+alt+space"})"},
      {"set_task_focus_mode", R"({"mode":"stopwatch"})"},
      {"pomodoro_update_config",
       R"({"config":{"workMinutes":0,"shortBreakMinutes":31,"longBreakMinutes":15,"roundsPerLongBreak":4,)"
       R"("autoStartBreak":true,"autoStartWork":false}})"},
      {"set_rest_preferences", R"({"preferences":{"idleMinutes":500,"scene":"minimal","holdToExit":false}})"},
      {"set_wellness_reminders",
       R"({"config":{"enabled":true,"eyeRestMin":25,"waterMin":40,"breatheMin":50,"todoRemind":false}})"},
      {"set_reminder_channels", R"({"soundEnabled":false,"systemNotificationEnabled":true})"},
      {"increment_water_count", "{}"},
      {"set_clipboard_enabled", R"({"enabled":true})"},
      {"set_clipboard_paused", R"({"paused":false})"},
      {"set_clipboard_copy_feedback", R"({"enabled":false})"},
      {"update_clipboard_settings",
       R"({"retentionDays":30,"maxItems":500,"excludedApps":[" org.keepassxc.KeePassXC ","ORG.KEEPASSXC.keepassxc"],)"
       R"("backupInclude":true})"},
      {"set_screen_tracking", R"({"enabled":true})"},
      {"pause_screen_tracking", R"({"minutes":15})"},
      {"set_screen_exclusions", R"({"appIds":["org.gnome.Nautilus"]})"},
      {"set_device_monitoring", R"({"enabled":true})"},
      {"island_set_material", R"({"mode":"glass"})"},
      {"island_set_enabled", R"({"enabled":false})"},
      {"set_island_appearance", R"({"mode":"system"})"},
      {"set_island_hover_preview", R"({"enabled":false})"},
      {"set_island_completion_prompt", R"({"enabled":false})"},
      {"set_onboarding_step", R"({"step":7})"},
      {"trigger_wellness_reminder", R"({"kind":"water"})"},
  };
  for (const auto& [name, args] : calls) {
    auto reply = call(name, args);
    ASSERT_TRUE(reply.has_value()) << name << ": " << reply.error();
  }

  const std::filesystem::path db = tmp.path() / "data" / "tesmo.sqlite3";
  // A queued reminder carries a fresh id and the words of the current language; its form is what counts. Put
  // off, it moves to the snoozed list with the instant it comes back.
  const std::string notice = R"re(\{"id":"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})",)re"
                             R"re("kind":"water","title":"[^"]+","body":"[^"]+")re";
  std::smatch queued;
  const std::string pending = stored_metadata(db)["wellness_notices"];
  ASSERT_TRUE(std::regex_match(pending, queued, std::regex(R"(\[)" + notice + R"(\}\])"))) << pending;
  auto snoozed = call("snooze_wellness_notice", nlohmann::json{{"id", queued[1].str()}, {"minutes", 10}}.dump());
  ASSERT_TRUE(snoozed.has_value()) << snoozed.error();

  std::map<std::string, std::string> stored = stored_metadata(db);
  EXPECT_TRUE(std::regex_match(stored["snoozed_wellness_notices"],
                               std::regex(R"(\[)" + notice + R"(,"deliverAt":1750000600\}\])")))
      << stored["snoozed_wellness_notices"];
  stored.erase("snoozed_wellness_notices");

  const std::map<std::string, std::string> expected = {
      {"report_zone", "Asia/Shanghai"},
      {"theme_mode", "dark"},
      {"accent_color", "pine"},
      {"nav_layout", "rail"},
      {"window_opacity", "glass"},
      {"app_language", "en"},
      {"tray_display_mode", "data"},
      {"tray_show_timer", "1"},
      {"tray_show_current_app", "1"},
      {"hide_dock_icon", "1"},
      {"shortcut_clipboard", "CmdOrCtrl+Shift+V"},
      {"shortcut_clipboard_error", "0"},
      {"clipboard_shortcut_error", "0"},
      {"shortcut_quick_search", "control+alt+Space"},
      {"shortcut_quick_search_error", "0"},
      {"quick_search_shortcut_error", "0"},
      {"shortcut_quick_capture", "CmdOrCtrl+Shift+T"},
      {"shortcut_quick_capture_error", "0"},
      {"quick_capture_shortcut_error", "0"},
      {"notch_mode", "stopwatch"},
      {"pomodoro_config",
       R"({"workMinutes":1,"shortBreakMinutes":30,"longBreakMinutes":15,"roundsPerLongBreak":4,)"
       R"("autoStartBreak":true,"autoStartWork":false})"},
      {"rest_space_preferences", R"({"idleMinutes":120,"scene":"minimal","holdToExit":false})"},
      {"wellness_config", R"({"enabled":true,"eyeRestMin":25,"waterMin":40,"breatheMin":50,"todoRemind":false})"},
      {"reminder_sound_enabled", "0"},
      {"reminder_system_notification_enabled", "1"},
      {"water_count_date", "2025-06-15"},
      {"water_count_today", "1"},
      {"clipboard_enabled", "1"},
      {"clipboard_paused", "0"},
      {"clipboard_copy_feedback", "0"},
      {"clipboard_retention_days", "30"},
      {"clipboard_max_items", "500"},
      {"clipboard_excluded_apps", R"(["org.keepassxc.KeePassXC"])"},
      {"clipboard_backup_include", "1"},
      {"screen_tracking_enabled", "1"},
      {"screen_privacy_pause", "1"},
      {"screen_excluded_apps", R"(["org.gnome.Nautilus"])"},
      {"device_monitoring_enabled", "1"},
      {"island_material", "glass"},
      {"island_enabled", "0"},
      {"island_appearance", "system"},
      {"island_hover_preview", "0"},
      {"island_completion_prompt", "0"},
      {"app_onboarding_step", "3"},
      {"wellness_notices", "[]"},
  };
  for (const auto& [key, value] : expected) {
    auto row = stored.find(key);
    EXPECT_TRUE(row != stored.end() && row->second == value)
        << key << " holds " << (row == stored.end() ? std::string("no row") : row->second) << ", not " << value;
  }
  for (const auto& [key, value] : stored) {
    EXPECT_TRUE(expected.contains(key)) << "a key no setting owns: " << key << " = " << value;
  }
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
