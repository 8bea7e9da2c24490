// The shell's commands through the headless harness, as a page calls them.
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <fstream>

#include "fake/command_harness.hpp"
#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "data/shell_status.hpp"
#include "shell/shell_commands.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using fake::CommandHarness;
using fake::EmittedEvent;

CommandReply ok(std::string json) { return CommandReply(std::move(json)); }
CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

TEST(AppearanceCommands, AcceptExactValuesStoreThemAndAnnounceTheChange) {
  tesmo_test::TempDir dir;
  struct Case {
    const char* command;
    const char* argument;
    const char* value;
    const char* key;
  };
  const Case cases[] = {
      {"set_theme_mode", "mode", "dark", "theme_mode"},
      {"set_accent_color", "color", "terracotta", "accent_color"},
      {"set_nav_layout", "layout", "rail", "nav_layout"},
      {"set_window_opacity", "opacity", "glass", "window_opacity"},
  };
  {
    CommandHarness h(dir.path());
    for (const auto& c : cases) {
      h.fakes.events.clear();
      std::string args = std::string("{\"") + c.argument + "\":\"" + c.value + "\"}";
      EXPECT_EQ(h.call(c.command, args), ok(std::string("\"") + c.value + "\"")) << c.command;
      EXPECT_EQ(h.fakes.events.events(), (std::vector<EmittedEvent>{{"", "tesmo://state-changed", "null"}}));
      // The same value again is written again and announced again.
      EXPECT_EQ(h.call(c.command, args), ok(std::string("\"") + c.value + "\""));
      EXPECT_EQ(h.fakes.events.events().size(), 2u);
    }
    h.with_core([](AppCore& core) {
      EXPECT_EQ(core.theme_mode, "dark");
      EXPECT_EQ(core.accent_color, "terracotta");
      EXPECT_EQ(core.nav_layout, "rail");
      EXPECT_EQ(core.window_opacity, "glass");
    });
  }
  // A new process reads the stored values.
  CommandHarness next(dir.path());
  next.with_core([](AppCore& core) {
    ASSERT_TRUE(core.ensure_open().has_value());
    EXPECT_EQ(core.theme_mode, "dark");
    EXPECT_EQ(core.window_opacity, "glass");
  });
}

TEST(AppearanceCommands, OtherValuesAreRefusedBeforeTheStoreIsTouched) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path() / "never-created");
  EXPECT_EQ(h.call("set_theme_mode", R"({"mode":"Dark"})"), err("invalid:theme_mode"));
  EXPECT_EQ(h.call("set_accent_color", R"({"color":"red"})"), err("invalid:accent_color"));
  EXPECT_EQ(h.call("set_nav_layout", R"({"layout":"side"})"), err("invalid:nav_layout"));
  EXPECT_EQ(h.call("set_window_opacity", R"({"opacity":"soft "})"), err("invalid:window_opacity"));
  EXPECT_TRUE(h.fakes.events.events().empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "never-created"));
}

TEST(AppearanceCommands, AHandWrittenValueOutsideTheSetReadsBackAsTheDefault) {
  tesmo_test::TempDir dir;
  {
    CommandHarness h(dir.path());
    h.with_core([](AppCore& core) {
      auto store = core.ensure_open();
      ASSERT_TRUE(store.has_value());
      ASSERT_TRUE((*store)->set_metadata("window_opacity", "opaque").has_value());
    });
  }
  CommandHarness h(dir.path());
  h.with_core([](AppCore& core) {
    ASSERT_TRUE(core.ensure_open().has_value());
    EXPECT_EQ(core.window_opacity, "soft");
  });
}

TEST(AppearanceCommands, AFailedWriteAnswersTheMappedErrorKeepsTheOldValueAndEmitsNothing) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path());
  ASSERT_EQ(h.call("set_theme_mode", R"({"mode":"light"})"), ok(R"("light")"));
  h.fakes.events.clear();
  // Another connection holds the write lock, so the write fails once the busy wait is over.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "tesmo.sqlite3").c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  h.fakes.console.clear();
  auto reply = h.call("set_theme_mode", R"({"mode":"dark"})", std::chrono::seconds(30));
  EXPECT_EQ(h.fakes.console.text(), "Tesmo storage error\n");
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(reply, err("storage_error"));
  EXPECT_TRUE(h.fakes.events.events().empty());
  h.with_core([](AppCore& core) { EXPECT_EQ(core.theme_mode, "light"); });
}

TEST(ShellCommands, StorageUnavailableWhileTheDataFolderCannotBeCreatedThenSuccess) {
  tesmo_test::TempDir dir;
  std::filesystem::path blocker = dir.path() / "blocker";
  std::ofstream(blocker) << "x";
  CommandHarness h(blocker / "data");
  for (const char* command : {"shell_status", "set_theme_mode"}) {
    h.fakes.console.clear();
    EXPECT_EQ(h.call(command, R"({"mode":"light"})"), err("storage_unavailable")) << command;
    EXPECT_EQ(h.fakes.console.text(), "Tesmo could not prepare local storage\n");
  }
  EXPECT_TRUE(h.fakes.events.events().empty());
  std::filesystem::remove(blocker);
  EXPECT_EQ(h.call("set_theme_mode", R"({"mode":"light"})"), ok(R"("light")"));
  auto status = h.call("shell_status");
  ASSERT_TRUE(status.has_value()) << status.error();
  auto json = nlohmann::ordered_json::parse(*status);
  EXPECT_EQ(json["lastError"], nullptr);
}

TEST(ShellCommands, ShellStatusReportsTheOpenStoreWithKeysInOrder) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path());
  auto status = h.call("shell_status");
  ASSERT_TRUE(status.has_value()) << status.error();
  auto json = nlohmann::ordered_json::parse(*status);
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"platform", "schemaVersion", "reportTimeZone", "dbPath", "dbSizeBytes",
                                            "lastError"}));
  EXPECT_EQ(json["platform"], "macOS");
  EXPECT_EQ(json["schemaVersion"], 8);
  EXPECT_EQ(json["reportTimeZone"], "Asia/Shanghai");
  EXPECT_EQ(json["dbPath"], (dir.path() / "tesmo.sqlite3").string());
  EXPECT_GT(json["dbSizeBytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(json["lastError"], nullptr);
}

TEST(ShellCommands, DatabaseSizeCountsTheFileAndItsJournalButNotTheSharedMemoryIndex) {
  tesmo_test::TempDir fixture;
  const auto db = fixture.path() / "tesmo.sqlite3";
  auto write = [](const std::filesystem::path& path, std::size_t bytes) {
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
  };
  EXPECT_EQ(db_total_size_bytes(db), 0u);  // nothing there yet
  write(db, 4096);
  write(fixture.str("tesmo.sqlite3-shm"), 32768);
  EXPECT_EQ(db_total_size_bytes(db), 4096u);
  write(fixture.str("tesmo.sqlite3-wal"), 120);
  EXPECT_EQ(db_total_size_bytes(db), 4216u);

  // The open store in WAL mode has all three files; the reply counts two of them.
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path());
  auto status = h.call("shell_status");
  ASSERT_TRUE(status.has_value()) << status.error();
  const auto path = dir.path() / "tesmo.sqlite3";
  ASSERT_TRUE(std::filesystem::exists(dir.str("tesmo.sqlite3-shm")));
  std::uint64_t wal = 0;
  if (std::filesystem::exists(dir.str("tesmo.sqlite3-wal"))) wal = std::filesystem::file_size(dir.str("tesmo.sqlite3-wal"));
  EXPECT_EQ(nlohmann::ordered_json::parse(*status)["dbSizeBytes"].get<std::uint64_t>(),
            std::filesystem::file_size(path) + wal);
}

TEST(ShellCommands, NamesDifferingInCaseOrByATrailingBlankAreDeclined) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path());
  EXPECT_TRUE(h.call("shell_status").has_value());
  EXPECT_EQ(h.call("Shell_status"), err("command Shell_status not found"));
  EXPECT_EQ(h.call("shell_status "), err("command shell_status  not found"));
  EXPECT_EQ(h.call("SET_THEME_MODE", R"({"mode":"dark"})"), err("command SET_THEME_MODE not found"));
  // A command whose body is not built yet is declined like any unknown name.
  EXPECT_EQ(h.call("get_bootstrap"), err("command get_bootstrap not found"));
}

TEST(ShellCommands, ReleaseInfoNeedsNoStoreAndIsUnsignedWithoutTheTool) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path() / "missing" / "deeper");
  auto reply = h.call("get_release_info");
  ASSERT_TRUE(reply.has_value()) << reply.error();
  EXPECT_TRUE(h.call("get_release_info", "not even JSON").has_value()) << "it reads no arguments";
  auto json = nlohmann::ordered_json::parse(*reply);
  EXPECT_EQ(json["signature"]["kind"], "unsigned");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing"));
}

class LanguageCommand : public ::testing::Test {
 protected:
  void TearDown() override { i18n::set_current(i18n::Lang::Chinese); }
};

TEST_F(LanguageCommand, StoresAnnouncesSwitchesAndRefreshesTheTray) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path());
  ASSERT_TRUE(h.fakes.tray.build("tesmo", {}, "Tesmo · 待办与专注", {}).has_value());
  h.state().build_tray_menu = [] {
    return std::vector<TrayMenuItem>{{"quit", i18n::tr(i18n::current_is_english(), "Quit Tesmo"), "", {}, false}};
  };
  h.fakes.login_item.set_enabled(true);
  i18n::set_current(i18n::Lang::Chinese);
  EXPECT_EQ(h.call("set_app_language", R"({"language":"en"})"),
            ok(R"({"onboardingCompleted":false,"onboardingStep":0,"language":"en","launchAtLogin":true,)"
               R"("appVersion":"0.1.2","schemaVersion":8})"));
  EXPECT_EQ(i18n::current(), i18n::Lang::English);
  EXPECT_EQ(h.fakes.events.events(), (std::vector<EmittedEvent>{{"", "tesmo://language-changed", R"("en")"}}));
  EXPECT_EQ(h.fakes.tray.tooltip(), "Tesmo · Tasks & Focus");
  ASSERT_EQ(h.fakes.tray.menu().size(), 1u);
  EXPECT_EQ(h.fakes.tray.menu()[0].label, "Quit Tesmo");
  EXPECT_EQ(h.call("set_app_language", R"({"language":"zh"})").has_value(), true);
  h.with_core([&](AppCore& core) {
    auto store = core.ensure_open();
    ASSERT_TRUE(store.has_value());
    EXPECT_EQ(i18n::lang_from_store(**store, h.fakes.environment), i18n::Lang::Chinese);
    ASSERT_TRUE((*store)->set_metadata("app_language", "en").has_value());
    EXPECT_EQ(i18n::lang_from_store(**store, h.fakes.environment), i18n::Lang::English);
  });
  EXPECT_EQ(h.fakes.tray.tooltip(), "Tesmo · 待办与专注");
  EXPECT_EQ(h.fakes.tray.menu()[0].label, "退出 Tesmo");
}

TEST_F(LanguageCommand, OtherValuesAreRefusedAndChangeNothing) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path());
  i18n::set_current(i18n::Lang::Chinese);
  for (const char* bad : {R"({"language":"EN"})", R"({"language":"zh-Hans"})", R"({"language":""})"}) {
    EXPECT_EQ(h.call("set_app_language", bad), err("invalid:language")) << bad;
  }
  EXPECT_EQ(i18n::current(), i18n::Lang::Chinese);
  EXPECT_TRUE(h.fakes.events.events().empty());
  EXPECT_EQ(h.fakes.main_thread.posted_total(), 0u);
}

// No body may wait for the main thread while it holds the AppCore lock: the main thread's own tasks take that
// lock, so such a wait would hang the program. The hand-pumped main thread checks every wait, and a main-thread
// task that takes the lock runs during every call.
TEST(LockDiscipline, NoCommandWaitsForTheMainThreadWhileHoldingTheAppCoreLock) {
  tesmo_test::TempDir dir;
  CommandHarness h(dir.path());
  ASSERT_TRUE(h.fakes.tray.build("tesmo", {}, "", {}).has_value());
  std::atomic<int> violations{0};
  h.fakes.main_thread.set_wait_check([&] {
    if (h.state().core->held_by_current_thread()) ++violations;
  });
  const std::map<std::string, std::string> args = {
      {"set_app_language", R"({"language":"en"})"}, {"set_theme_mode", R"({"mode":"dark"})"},
      {"set_accent_color", R"({"color":"pine"})"},  {"set_nav_layout", R"({"layout":"rail"})"},
      {"set_window_opacity", R"({"opacity":"solid"})"},
      {"set_tray_display_mode", R"({"mode":"data"})"}, {"set_tray_show_timer", R"({"enabled":true})"},
      {"set_tray_show_current_app", R"({"enabled":true})"},
  };
  CommandRegistry all;
  register_shell_commands(all);
  std::vector<std::string> names = all.names();
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    std::atomic<bool> main_task_done{false};
    h.fakes.main_thread.post([&] {
      auto core = h.state().core->lock();  // what the close handler and the menu do on the main thread
      main_task_done = true;
    });
    auto it = args.find(name);
    auto reply = h.call(name, it == args.end() ? "{}" : it->second, std::chrono::seconds(3));
    EXPECT_TRUE(reply.has_value()) << name << ": " << reply.error();
    EXPECT_TRUE(main_task_done) << name;
  }
  EXPECT_EQ(violations.load(), 0);
  i18n::set_current(i18n::Lang::Chinese);
}

}  // namespace
}  // namespace tesmo
