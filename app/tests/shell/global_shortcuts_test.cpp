// The global shortcuts against a fake facility, through the commands as a page calls them: start-up
// registration, conflicts, register-before-unregister, refusals, rollback when saving fails, clearing, and the
// press handlers with quick search and quick capture.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "fake/command_harness.hpp"
#include "runtime/app_core.hpp"
#include "shell/shortcuts/global_shortcuts.hpp"
#include "windows/quick_open.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using fake::CommandHarness;

CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

// The harness with the shortcut and quick commands; delayed events wait on the fake main thread's virtual time.
struct ShortcutHarness {
  std::unique_ptr<ShellWindowContext> windows;
  std::unique_ptr<ShortcutContext> shortcuts;
  CommandHarness h;

  explicit ShortcutHarness(const std::filesystem::path& dir)
      : h(dir, [this](CommandRegistry& registry, Platform& ports) {
          windows = std::make_unique<ShellWindowContext>(ShellWindowContext{ports, nullptr, {}});
          shortcuts = std::make_unique<ShortcutContext>(ShortcutContext{*windows});
          register_shortcut_commands(registry, *shortcuts);
          register_quick_commands(registry, *windows);
        }) {}

  std::vector<std::pair<std::string, std::string>> start_up() {
    h.with_core([](AppCore& core) { ASSERT_TRUE(core.ensure_open().has_value()); });
    return register_stored_shortcuts(*shortcuts, h.state());
  }
  std::optional<std::string> metadata(const std::string& key) {
    return h.with_core([&](AppCore& core) -> std::optional<std::string> {
      auto db = core.ensure_open();
      if (!db) return std::nullopt;
      auto value = (*db)->get_metadata(key);
      return value ? *value : std::nullopt;
    });
  }
  std::vector<std::string> live() { return h.fakes.shortcuts.registered(); }
  std::vector<std::string> facility_calls() { return h.fakes.shortcuts.log.lines(); }
  // Lets the quick events' delay pass, checking that nothing is announced a moment before it ends.
  void run_delayed() {
    auto& main_thread = h.fakes.main_thread;
    main_thread.run_pending();
    EXPECT_EQ(main_thread.next_delay(), std::chrono::milliseconds(600));
    const std::size_t seen = h.fakes.events.names().size();
    main_thread.advance(std::chrono::milliseconds(599));
    EXPECT_EQ(h.fakes.events.names().size(), seen);
    main_thread.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(main_thread.delayed(), 0u);
  }
};

std::string binding(const char* action, const char* accelerator, const char* default_accelerator, bool registered,
                    const char* error) {
  std::string e = error == nullptr ? "null" : std::string("\"") + error + "\"";
  return std::string(R"({"action":")") + action + R"(","accelerator":")" + accelerator +
         R"(","defaultAccelerator":")" + default_accelerator + R"(","registered":)" + (registered ? "true" : "false") +
         R"(,"error":)" + e + "}";
}

std::string settings(const std::string& clipboard, const std::string& search, const std::string& capture) {
  return R"({"bindings":[)" + clipboard + "," + search + "," + capture + "]}";
}

const std::string kClipboardDefault = binding("clipboard", "CmdOrCtrl+Shift+V", "CmdOrCtrl+Shift+V", true, nullptr);
const std::string kSearchDefault = binding("quick_search", "CmdOrCtrl+Shift+F", "CmdOrCtrl+Shift+F", true, nullptr);
const std::string kCaptureDefault = binding("quick_capture", "CmdOrCtrl+Shift+T", "CmdOrCtrl+Shift+T", true, nullptr);

TEST(GlobalShortcuts, StartUpRegistersAndStoresTheDefaults) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.start_up();
  EXPECT_EQ(s.live(), (std::vector<std::string>{"shift+super+KeyF", "shift+super+KeyT", "shift+super+KeyV"}));
  EXPECT_EQ(s.metadata("shortcut_clipboard"), "CmdOrCtrl+Shift+V");
  EXPECT_EQ(s.metadata("shortcut_quick_capture_error"), "0");
  EXPECT_EQ(s.metadata("quick_search_shortcut_error"), "0");
  EXPECT_EQ(s.h.call("get_shortcut_settings"), CommandReply(settings(kClipboardDefault, kSearchDefault, kCaptureDefault)));

  // The default in another spelling is unchanged: the registration is left alone, the canonical form is stored.
  s.h.fakes.shortcuts.log.clear();
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"clipboard","accelerator":"CmdOrCtrl+Shift+V"})"),
            CommandReply(settings(binding("clipboard", "shift+super+KeyV", "CmdOrCtrl+Shift+V", true, nullptr),
                                  kSearchDefault, kCaptureDefault)));
  EXPECT_TRUE(s.facility_calls().empty());
  EXPECT_EQ(s.metadata("shortcut_clipboard"), "shift+super+KeyV");
}

TEST(GlobalShortcuts, NothingIsRegisteredAtStartUpWhileTheStoreIsClosed) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  EXPECT_TRUE(register_stored_shortcuts(*s.shortcuts, s.h.state()).empty());
  EXPECT_TRUE(s.facility_calls().empty());
}

TEST(GlobalShortcuts, ArgumentsAreCheckedActionFirst) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"Clipboard","accelerator":"Ctrl++A"})"),
            err("invalid:shortcut action"));
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"clipboard","accelerator":"Ctrl+A+B"})"), err("invalid_shortcut"));
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"clipboard","accelerator":"Shift+A"})"),
            err("shortcut_requires_modifier"));
  EXPECT_TRUE(s.facility_calls().empty());
}

TEST(GlobalShortcuts, ConflictWithAnotherActionChangesNothing) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.start_up();
  s.h.fakes.shortcuts.log.clear();
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"quick_search","accelerator":"Cmd+Shift+V"})"),
            err("shortcut_conflict:Clipboard"));
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"clipboard","accelerator":"super+shift+t"})"),
            err("shortcut_conflict:Quick Capture"));
  EXPECT_TRUE(s.facility_calls().empty());
  EXPECT_EQ(s.metadata("shortcut_quick_search"), "CmdOrCtrl+Shift+F");
}

TEST(GlobalShortcuts, NewAcceleratorIsRegisteredBeforeThePreviousGoes) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.start_up();
  s.h.fakes.shortcuts.log.clear();
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"quick_search","accelerator":" ctrl + alt + f "})"),
            CommandReply(settings(kClipboardDefault,
                                  binding("quick_search", "control+alt+KeyF", "CmdOrCtrl+Shift+F", true, nullptr),
                                  kCaptureDefault)));
  EXPECT_EQ(s.facility_calls(),
            (std::vector<std::string>{"register control+alt+KeyF", "unregister CmdOrCtrl+Shift+F"}));
  EXPECT_EQ(s.live(), (std::vector<std::string>{"control+alt+KeyF", "shift+super+KeyT", "shift+super+KeyV"}));
  EXPECT_EQ(s.metadata("shortcut_quick_search"), "control+alt+KeyF");
}

TEST(GlobalShortcuts, RefusedRegistrationKeepsThePreviousShortcut) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.start_up();
  s.h.fakes.shortcuts.refuse("ctrl+alt+g", "the X server refused the key grab (another program holds it)");
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"quick_search","accelerator":"ctrl+alt+g"})"),
            err("shortcut_unavailable:the X server refused the key grab (another program holds it)"));
  EXPECT_TRUE(s.h.fakes.shortcuts.is_registered("CmdOrCtrl+Shift+F"));
  EXPECT_EQ(s.metadata("shortcut_quick_search"), "CmdOrCtrl+Shift+F");
  EXPECT_EQ(s.metadata("shortcut_quick_search_error"), "0");
}

TEST(GlobalShortcuts, FailedSaveRestoresThePreviousRegistration) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.start_up();
  // Another connection makes every write of this one key fail.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir.path() / "tesmo.sqlite3").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TRIGGER refuse_insert BEFORE INSERT ON tesmo_metadata "
                         "WHEN NEW.key = 'shortcut_quick_capture' BEGIN SELECT RAISE(ABORT, 'refused'); END;"
                         "CREATE TRIGGER refuse_update BEFORE UPDATE ON tesmo_metadata "
                         "WHEN NEW.key = 'shortcut_quick_capture' BEGIN SELECT RAISE(ABORT, 'refused'); END;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  s.h.fakes.shortcuts.log.clear();
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"quick_capture","accelerator":"alt+F9"})"),
            err("shortcut_save_failed"));
  EXPECT_EQ(s.facility_calls(),
            (std::vector<std::string>{"register alt+F9", "unregister CmdOrCtrl+Shift+T", "unregister alt+F9",
                                      "register CmdOrCtrl+Shift+T"}));
  EXPECT_EQ(s.live(), (std::vector<std::string>{"shift+super+KeyF", "shift+super+KeyT", "shift+super+KeyV"}));
  EXPECT_EQ(s.metadata("shortcut_quick_capture"), "CmdOrCtrl+Shift+T");
  sqlite3_close(db);
}

TEST(GlobalShortcuts, StoreLostAfterRegisteringRestoresThePreviousRegistration) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.start_up();
  // While the new accelerator is being registered another holder fails under the AppCore lock.
  s.h.fakes.shortcuts.set_after_register([&](const std::string& accelerator) {
    if (accelerator != "control+alt+KeyF") return;
    try {
      auto core = s.h.state().core->lock();
      throw std::runtime_error("a holder fails");
    } catch (const std::runtime_error&) {
    }
  });
  s.h.fakes.shortcuts.log.clear();
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"quick_search","accelerator":"ctrl+alt+f"})"),
            err("storage_unavailable"));
  // Live registrations are what the store still says: the previous accelerator, not the new one.
  EXPECT_EQ(s.facility_calls(),
            (std::vector<std::string>{"register control+alt+KeyF", "unregister CmdOrCtrl+Shift+F",
                                      "unregister control+alt+KeyF", "register CmdOrCtrl+Shift+F"}));
  EXPECT_EQ(s.live(), (std::vector<std::string>{"shift+super+KeyF", "shift+super+KeyT", "shift+super+KeyV"}));
}

TEST(GlobalShortcuts, BlankAcceleratorClearsTheShortcutAcrossARestart) {
  tesmo_test::TempDir dir;
  {
    ShortcutHarness s(dir.path());
    s.start_up();
    EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"clipboard","accelerator":"   "})"),
              CommandReply(settings(binding("clipboard", "", "CmdOrCtrl+Shift+V", false, nullptr), kSearchDefault,
                                    kCaptureDefault)));
    EXPECT_FALSE(s.h.fakes.shortcuts.is_registered("CmdOrCtrl+Shift+V"));
    EXPECT_EQ(s.metadata("shortcut_clipboard"), "");
    EXPECT_EQ(s.metadata("shortcut_clipboard_error"), "0");
  }
  ShortcutHarness next(dir.path());
  next.start_up();
  EXPECT_EQ(next.live(), (std::vector<std::string>{"shift+super+KeyF", "shift+super+KeyT"}));
}

TEST(GlobalShortcuts, StartUpFailureIsReportedAndTheSameAcceleratorIsTriedAgain) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.h.fakes.shortcuts.refuse("CmdOrCtrl+Shift+F", "the X server refused the key grab");
  EXPECT_EQ(s.start_up(), (std::vector<std::pair<std::string, std::string>>{
                             {"quick_search", "the X server refused the key grab"}}));
  EXPECT_EQ(s.metadata("shortcut_quick_search_error"), "1");
  EXPECT_EQ(s.metadata("quick_search_shortcut_error"), "1");
  const std::string failed = binding("quick_search", "CmdOrCtrl+Shift+F", "CmdOrCtrl+Shift+F", false,
                                     "shortcut_unavailable");
  EXPECT_EQ(s.h.call("get_shortcut_settings"), CommandReply(settings(kClipboardDefault, failed, kCaptureDefault)));

  s.h.fakes.shortcuts.allow("CmdOrCtrl+Shift+F");
  EXPECT_EQ(s.h.call("set_shortcut", R"({"action":"quick_search","accelerator":"shift+super+KeyF"})"),
            CommandReply(settings(kClipboardDefault,
                                  binding("quick_search", "shift+super+KeyF", "CmdOrCtrl+Shift+F", true, nullptr),
                                  kCaptureDefault)));
  EXPECT_TRUE(s.h.fakes.shortcuts.is_registered("shift+super+KeyF"));
  EXPECT_EQ(s.metadata("quick_search_shortcut_error"), "0");
}

TEST(GlobalShortcuts, UnparsableStoredAcceleratorReadsAsInvalid) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.h.with_core([](AppCore& core) {
    auto db = core.ensure_open();
    ASSERT_TRUE(db);
    ASSERT_TRUE((*db)->set_metadata("shortcut_quick_capture", "Ctrl+Nope"));
  });
  EXPECT_EQ(s.h.call("get_shortcut_settings"),
            CommandReply(settings(kClipboardDefault, kSearchDefault,
                                  binding("quick_capture", "Ctrl+Nope", "CmdOrCtrl+Shift+T", false,
                                          "invalid_shortcut"))));
}

TEST(GlobalShortcuts, PressHandlersToggleTheIslandAndOpenQuickSearchAndCapture) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  s.start_up();
  auto& fakes = s.h.fakes;
  WindowSpec island;
  island.label = "island";
  island.url = "index.html?view=island";
  ASSERT_TRUE(fakes.windows.create(island));
  fakes.windows.log.clear();
  ASSERT_TRUE(fakes.shortcuts.press("shift+super+KeyV"));
  EXPECT_EQ(fakes.events.names(), std::vector<std::string>{"tesmo://toggle-island-clipboard"});
  EXPECT_EQ(fakes.windows.log.lines(), std::vector<std::string>{"focus island"});

  fakes.events.clear();
  ASSERT_TRUE(fakes.shortcuts.press("shift+super+KeyF"));
  ASSERT_TRUE(fakes.shortcuts.press("shift+super+KeyF"));
  fakes.main_thread.run_pending();
  EXPECT_TRUE(fakes.windows.exists("main"));
  EXPECT_TRUE(fakes.events.names().empty()) << "the events wait for their delay";
  s.run_delayed();
  EXPECT_EQ(fakes.events.names(),
            (std::vector<std::string>{"tesmo://open-quick-search", "tesmo://open-quick-search"}));
}

TEST(QuickOpen, CommandsShowTheMainWindowThenAnnounceAfterTheDelay) {
  tesmo_test::TempDir dir;
  ShortcutHarness s(dir.path());
  auto& fakes = s.h.fakes;
  EXPECT_EQ(s.h.call("open_quick_capture"), CommandReply("null"));
  ASSERT_TRUE(fakes.windows.spec("main"));
  EXPECT_EQ(fakes.windows.spec("main")->url, "index.html?view=main&section=tasks");
  s.run_delayed();
  EXPECT_EQ(fakes.events.names(), std::vector<std::string>{"tesmo://focus-task-capture"});

  // Quick search keeps the page the window shows: no navigation.
  fakes.events.clear();
  EXPECT_EQ(s.h.call("open_quick_search"), CommandReply("null"));
  s.run_delayed();
  EXPECT_EQ(fakes.events.names(), std::vector<std::string>{"tesmo://open-quick-search"});

  fakes.main_thread.close();
  EXPECT_EQ(s.h.call("open_quick_search"), err("window_error"));
  EXPECT_EQ(s.h.call("open_quick_capture"), err("window_error"));
}

TEST(QuickOpen, TheStepsAnnounceOnTheMainLoopAfterTheDelay) {
  fake::FakePlatform fakes;
  Platform platform = fakes.platform();
  ShellWindowContext context{platform, nullptr, {}};
  quick_capture_step(context);
  quick_search_step(context);
  EXPECT_TRUE(fakes.windows.exists("main"));
  fakes.main_thread.advance(kQuickEventDelay - std::chrono::milliseconds(1));
  EXPECT_TRUE(fakes.events.names().empty());
  fakes.main_thread.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(fakes.events.names(),
            (std::vector<std::string>{"tesmo://focus-task-capture", "tesmo://open-quick-search"}));

  // A loop that closes before the delay ends drops the announcement.
  fakes.events.clear();
  quick_search_step(context);
  fakes.main_thread.close();
  fakes.main_thread.advance(kQuickEventDelay);
  EXPECT_TRUE(fakes.events.names().empty());
}

}  // namespace
}  // namespace tesmo
