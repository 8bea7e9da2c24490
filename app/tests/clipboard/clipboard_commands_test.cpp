// The clipboard history, settings and window commands through the command harness, as the pages call them.
#include "clipboard/clipboard_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "clipboard/clipboard_watcher.hpp"
#include "fake/command_harness.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using fake::CommandHarness;
using nlohmann::json;
using Names = std::vector<std::string>;

CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

constexpr std::int64_t kNow = 1'750'000'000;
const Names kChanged = {"tesmo://clipboard-changed"};
const Names kSettingsChanged = {"tesmo://clipboard-settings-changed"};

struct ClipHarness {
  tesmo_test::TempDir dir;
  CommandHarness h{dir.path(), [](CommandRegistry& r) { register_clipboard_commands(r); }};

  ClipHarness() { clipboard::SUPPRESS_CHANGE_COUNT.store(clipboard::kSuppressEmpty); }

  json ok(std::string_view command, std::string_view args = "{}") {
    auto reply = h.call(command, args);
    if (!reply) throw std::runtime_error(std::string(command) + ": " + reply.error());
    return json::parse(*reply);
  }
  // Stores an item as the watcher would; answers its id.
  std::string add(std::string kind, std::optional<std::string> content, std::optional<std::vector<std::uint8_t>> png,
                  std::int64_t at, std::string hash = {}) {
    return h.with_core([&](AppCore& core) {
      auto store = core.ensure_open();
      tesmo_core::clipboard::ClipboardCapture c;
      c.kind = kind;
      c.content = content;
      c.image_png = png;
      c.content_hash = hash.empty() ? kind + ":" + content.value_or("img") + std::to_string(at) : hash;
      c.preview = content.value_or("图片");
      c.byte_size = content ? content->size() : png->size();
      (void)(*store)->capture_clipboard(c, tesmo_core::time::Timestamp::create(at).value());
      auto items = (*store)->clipboard_items(std::nullopt, std::nullopt, false, 500).value();
      for (const auto& item : items) {
        if (item.content_hash == c.content_hash) return item.id.text();
      }
      throw std::runtime_error("not stored");
    });
  }
  std::optional<std::string> stored(const std::string& key) {
    return h.with_core([&](AppCore& core) -> std::optional<std::string> {
      auto value = (*core.ensure_open())->get_metadata(key);
      return value ? *value : std::nullopt;
    });
  }
  Names events() {
    Names names = h.fakes.events.names();
    h.fakes.events.clear();
    return names;
  }
  void poison() {
    try {
      h.with_core([](AppCore&) -> int { throw std::runtime_error("holder failed"); });
    } catch (const std::runtime_error&) {
    }
  }
};

std::string id_args(const std::string& id) { return json{{"id", id}}.dump(); }

TEST(ClipboardList, FiltersOrderAndTheLimitOf300) {
  ClipHarness c;
  const std::string link = c.add("link", "https://example.org", std::nullopt, kNow - 10);
  const std::string image = c.add("image", std::nullopt, std::vector<std::uint8_t>(64, 1), kNow - 5);
  const std::string text = c.add("text", "Hello World", std::nullopt, kNow);
  ASSERT_TRUE(c.h.call("toggle_clipboard_pin", id_args(link)).has_value());  // pinned at now: first
  c.events();

  json all = c.ok("list_clipboard_items", R"({"query":"  ","kind":"all","pinnedOnly":false})");
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]["id"], link);
  EXPECT_EQ(all[1]["id"], text);
  EXPECT_EQ(all[2]["id"], image);
  // The keys in the order the pages read them; no image bytes, only whether there are some.
  std::vector<std::string> keys;
  auto ordered = nlohmann::ordered_json::parse(*c.h.call("list_clipboard_items", R"({"pinnedOnly":false})"));
  for (auto& [key, value] : ordered[2].items()) keys.push_back(key);
  EXPECT_EQ(keys, (Names{"id", "kind", "content", "preview", "sourceAppId", "sourceAppName", "pinned", "byteSize",
                         "createdAt", "hasImage"}));
  EXPECT_EQ(all[2]["hasImage"], true);
  EXPECT_EQ(all[2]["content"], nullptr);
  EXPECT_EQ(all[1]["hasImage"], false);

  EXPECT_EQ(c.ok("list_clipboard_items", R"({"query":"hello","kind":null,"pinnedOnly":false})").size(), 1u);
  EXPECT_EQ(c.ok("list_clipboard_items", R"({"query":null,"kind":"image","pinnedOnly":false})").size(), 1u);
  EXPECT_EQ(c.ok("list_clipboard_items", R"({"kind":"text","pinnedOnly":true})").size(), 0u);
  EXPECT_EQ(c.ok("list_clipboard_items", R"({"pinnedOnly":true})").size(), 1u);
  EXPECT_TRUE(c.events().empty());
  EXPECT_FALSE(c.h.call("list_clipboard_items", R"({"query":null})").has_value());  // pinnedOnly is required

  for (int i = 0; i < 300; ++i) c.add("text", "bulk " + std::to_string(i), std::nullopt, kNow - 1000 + i);
  json many = c.ok("list_clipboard_items", R"({"pinnedOnly":false})");
  ASSERT_EQ(many.size(), 300u);
  EXPECT_EQ(many[0]["id"], link);
}

TEST(ClipboardItemCommands, IdsAreTrimmedAndReadInEitherCase) {
  ClipHarness c;
  const std::string id = c.add("image", std::nullopt, std::vector<std::uint8_t>{137, 80, 78, 71, 0, 255}, kNow);
  std::string upper = id;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(c.h.call("get_clipboard_image", id_args("  " + upper + "\n")), CommandReply("[137,80,78,71,0,255]"));
  EXPECT_EQ(c.h.call("get_clipboard_image", id_args("not-an-id")), err("invalid:clipboard id"));
  EXPECT_EQ(c.h.call("get_clipboard_image", id_args("0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e")),
            err("not_found:clipboard item"));
  const std::string text = c.add("text", "plain", std::nullopt, kNow);
  EXPECT_EQ(c.h.call("get_clipboard_image", id_args(text)), err("clipboard_image_missing"));
  EXPECT_TRUE(c.events().empty());
}

TEST(ClipboardItemCommands, CopyWritesTheRightFormAndFailuresSendNothing) {
  ClipHarness c;
  const std::vector<std::uint8_t> png = {137, 80, 78, 71, 1};
  const std::string image = c.add("image", std::nullopt, png, kNow);
  const std::string link = c.add("link", "https://example.org", std::nullopt, kNow);
  auto copy = [&](const std::string& id, bool plain) {
    return c.h.call("copy_clipboard_item", json{{"id", id}, {"plainText", plain}}.dump());
  };
  EXPECT_EQ(copy(image, false), CommandReply("null"));
  EXPECT_EQ(copy(link, true), CommandReply("null"));
  EXPECT_EQ(copy(link, false), CommandReply("null"));
  EXPECT_EQ(c.h.fakes.clipboard.writes(), (Names{"png:5", "text:https://example.org", "text:https://example.org"}));
  EXPECT_EQ(c.events(), (Names{kChanged[0], kChanged[0], kChanged[0]}));
  // The last write is marked as ours for the watcher.
  EXPECT_EQ(clipboard::SUPPRESS_CHANGE_COUNT.load(), c.h.fakes.clipboard.change_count());

  EXPECT_EQ(copy(image, true), err("clipboard_copy_failed"));  // an image has no text
  c.h.fakes.clipboard.fail_writes(true);
  EXPECT_EQ(copy(link, false), err("clipboard_copy_failed"));
  EXPECT_EQ(copy("nope", false), err("invalid:clipboard id"));
  EXPECT_TRUE(c.events().empty());
}

TEST(ClipboardItemCommands, PinDeleteAndClear) {
  ClipHarness c;
  const std::string id = c.add("text", "pin me", std::nullopt, kNow - 50);
  c.h.fakes.clocks.set_wall(kNow + 10);
  EXPECT_EQ(c.h.call("toggle_clipboard_pin", id_args(id)), CommandReply("null"));
  c.h.fakes.clocks.set_wall(kNow + 20);
  EXPECT_EQ(c.h.call("toggle_clipboard_pin", id_args(id)), CommandReply("null"));
  json listed = c.ok("list_clipboard_items", R"({"pinnedOnly":false})");
  EXPECT_EQ(listed[0]["pinned"], false);
  EXPECT_EQ(listed[0]["createdAt"], kNow + 20);
  EXPECT_EQ(c.events(), (Names{kChanged[0], kChanged[0]}));
  c.h.fakes.clocks.set_wall(-1);
  EXPECT_EQ(c.h.call("toggle_clipboard_pin", id_args(id)), err("system_clock_invalid"));
  c.h.fakes.clocks.set_wall(kNow + 30);

  EXPECT_EQ(c.h.call("delete_clipboard_item", id_args(id)), CommandReply("null"));
  EXPECT_EQ(c.h.call("delete_clipboard_item", id_args(id)), err("not_found:clipboard item"));
  EXPECT_EQ(c.events(), kChanged);

  const std::string pinned = c.add("text", "kept", std::nullopt, kNow);
  ASSERT_TRUE(c.h.call("toggle_clipboard_pin", id_args(pinned)).has_value());
  c.events();
  EXPECT_EQ(c.h.call("clear_clipboard_history", R"({"keepPinned":true})"), CommandReply("0"));
  EXPECT_EQ(c.events(), kChanged);  // sent even when nothing was deleted
  c.add("text", "loose", std::nullopt, kNow);
  EXPECT_EQ(c.h.call("clear_clipboard_history", R"({"keepPinned":false})"), CommandReply("2"));
}

TEST(ClipboardCommands, LockAndStoreErrorsComeFirst) {
  tesmo_test::TempDir tmp;
  std::ofstream(tmp / "file") << "x";
  CommandHarness broken(tmp.path() / "file" / "data", [](CommandRegistry& r) { register_clipboard_commands(r); });
  EXPECT_EQ(broken.call("list_clipboard_items", R"({"pinnedOnly":false})"), err("storage_unavailable"));
  EXPECT_EQ(broken.call("get_clipboard_settings"), err("storage_unavailable"));
  // The id is read after the store is opened.
  EXPECT_EQ(broken.call("delete_clipboard_item", id_args("bad")), err("storage_unavailable"));

  ClipHarness c;
  c.poison();
  EXPECT_EQ(c.h.call("clear_clipboard_history", R"({"keepPinned":true})"), err("storage_unavailable"));
  EXPECT_EQ(c.h.call("set_clipboard_enabled", R"({"enabled":true})"), err("storage_unavailable"));
}

// ---- settings

TEST(ClipboardSettings, AFreshStoreAnswersTheDefaults) {
  ClipHarness c;
  EXPECT_EQ(*c.h.call("get_clipboard_settings"),
            R"({"enabled":false,"paused":false,"retentionDays":7,"maxItems":200,"excludedApps":[],)"
            R"("backupInclude":false,"copyFeedback":true,"shortcutAvailable":true,)"
            R"("quickSearchShortcutAvailable":true,"quickCaptureShortcutAvailable":true})");
}

TEST(ClipboardSettings, StoredValuesAreReadByTheirRules) {
  struct Case {
    const char* key;
    const char* value;
    const char* field;
    json expected;
  };
  const std::vector<Case> cases = {
      {"clipboard_retention_days", "abc", "retentionDays", 7},
      {"clipboard_retention_days", "+30", "retentionDays", 30},
      {"clipboard_retention_days", "-5", "retentionDays", 7},
      {"clipboard_retention_days", "0", "retentionDays", 1},
      {"clipboard_retention_days", "9999", "retentionDays", 3650},
      {"clipboard_max_items", "0", "maxItems", 1},
      {"clipboard_max_items", "99999999999", "maxItems", 200},
      {"clipboard_max_items", "6000", "maxItems", 5000},
      {"clipboard_copy_feedback", "no", "copyFeedback", true},
      {"clipboard_copy_feedback", "0", "copyFeedback", false},
      {"clipboard_enabled", "true", "enabled", false},
      {"clipboard_enabled", "1", "enabled", true},
      {"clipboard_excluded_apps", R"(["a",1])", "excludedApps", json::array()},
      {"clipboard_excluded_apps", R"(["a","b"])", "excludedApps", json{"a", "b"}},
      {"clipboard_shortcut_error", "1", "shortcutAvailable", false},
      {"quick_capture_shortcut_error", "1", "quickCaptureShortcutAvailable", false},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(std::string(k.key) + "=" + k.value);
    ClipHarness c;
    c.h.with_core([&](AppCore& core) { return (*core.ensure_open())->set_metadata(k.key, k.value).has_value(); });
    EXPECT_EQ(c.ok("get_clipboard_settings")[k.field], k.expected);
  }
}

TEST(ClipboardSettings, SwitchesStoreFirstThenMirrorAndAnnounce) {
  ClipHarness c;
  json enabled = c.ok("set_clipboard_enabled", R"({"enabled":true})");
  EXPECT_EQ(enabled["enabled"], true);
  EXPECT_EQ(c.stored("clipboard_enabled"), "1");
  json paused = c.ok("set_clipboard_paused", R"({"paused":true})");
  EXPECT_EQ(paused["paused"], true);
  json feedback = c.ok("set_clipboard_copy_feedback", R"({"enabled":false})");
  EXPECT_EQ(feedback["copyFeedback"], false);
  EXPECT_EQ(c.stored("clipboard_copy_feedback"), "0");
  c.h.with_core([](AppCore& core) {
    EXPECT_TRUE(core.clipboard_enabled_flag->load());
    EXPECT_TRUE(core.clipboard_paused_flag->load());
    return 0;
  });
  // The same value again writes and announces again; the payload is the reply.
  c.events();
  json again = c.ok("set_clipboard_paused", R"({"paused":true})");
  auto events = c.h.fakes.events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].name, kSettingsChanged[0]);
  EXPECT_EQ(json::parse(events[0].payload_json), again);
  EXPECT_EQ(c.h.call("set_clipboard_paused", R"({"paused":"yes"})").has_value(), false);
}

TEST(ClipboardSettings, UpdateChecksBoundsAndCleansTheExclusions) {
  ClipHarness c;
  auto update = [&](int days, int items, json excluded, bool backup) {
    return c.h.call("update_clipboard_settings",
                    json{{"retentionDays", days}, {"maxItems", items}, {"excludedApps", excluded},
                         {"backupInclude", backup}}
                        .dump());
  };
  for (auto [days, items] : std::vector<std::pair<int, int>>{{0, 10}, {3651, 10}, {7, 0}, {7, 5001}}) {
    EXPECT_EQ(update(days, items, json::array(), false), err("invalid:clipboard settings")) << days << " " << items;
  }
  EXPECT_FALSE(c.stored("clipboard_retention_days").has_value());
  EXPECT_TRUE(c.events().empty());

  const std::string long_ok(512, 'a');
  const std::string too_long(513, 'b');
  auto reply = update(3650, 5000,
                      json{"Org.Example.App", "  ", " com.other.Tool ", "org.example.app", long_ok, too_long}, true);
  ASSERT_TRUE(reply.has_value()) << reply.error();
  json settings = json::parse(*reply);
  EXPECT_EQ(settings["retentionDays"], 3650);
  EXPECT_EQ(settings["maxItems"], 5000);
  EXPECT_EQ(settings["excludedApps"], (json{"Org.Example.App", "com.other.Tool", long_ok}));
  EXPECT_EQ(settings["backupInclude"], true);
  EXPECT_EQ(c.stored("clipboard_excluded_apps"), json({"Org.Example.App", "com.other.Tool", long_ok}).dump());
  EXPECT_EQ(c.stored("clipboard_backup_include"), "1");
  EXPECT_EQ(c.events(), kSettingsChanged);
  ASSERT_TRUE(update(1, 1, json::array(), false).has_value());

  EXPECT_FALSE(c.h.call("update_clipboard_settings",
                        R"({"retentionDays":7,"maxItems":10,"excludedApps":[1],"backupInclude":false})")
                   .has_value());
  EXPECT_FALSE(c.h.call("update_clipboard_settings",
                        R"({"retentionDays":-1,"maxItems":10,"excludedApps":[],"backupInclude":false})")
                   .has_value());
}

// ---- the window

struct WindowHarness : ClipHarness {
  Names window_calls() {
    Names lines = h.fakes.windows.log.lines();
    h.fakes.windows.log.clear();
    return lines;
  }
  void run_main() { h.fakes.main_thread.run_pending(); }
};

TEST(ClipboardWindow, OpenTogglesAndEveryShowCentres) {
  WindowHarness w;
  EXPECT_EQ(w.h.call("set_clipboard_window_compact", R"({"compact":true})"), CommandReply("null"));
  w.run_main();
  EXPECT_FALSE(w.h.fakes.windows.exists("clipboard"));  // nothing is created for a resize

  EXPECT_EQ(w.h.call("open_clipboard_window"), CommandReply("null"));
  w.run_main();
  auto spec = w.h.fakes.windows.spec("clipboard");
  ASSERT_TRUE(spec.has_value());
  EXPECT_EQ(spec->url, "tesmo://localhost/index.html?view=clipboard");
  EXPECT_EQ(spec->title, "Tesmo Clipboard");
  EXPECT_EQ(spec->width, 390);
  EXPECT_EQ(spec->height, 580);
  EXPECT_EQ(spec->min_width, 330);
  EXPECT_EQ(spec->min_height, 300);
  EXPECT_FALSE(spec->visible);
  EXPECT_FALSE(spec->decorated);
  EXPECT_TRUE(spec->transparent);
  EXPECT_TRUE(spec->always_on_top);
  EXPECT_TRUE(spec->resizable);
  Names calls = w.window_calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ((Names{calls.end() - 3, calls.end()}), (Names{"center clipboard", "show clipboard", "focus clipboard"}));

  ASSERT_TRUE(w.h.call("open_clipboard_window").has_value());
  w.run_main();
  EXPECT_EQ(w.window_calls(), Names{"hide clipboard"});
  // Hidden by the toggle: never released on its own.
  w.h.fakes.main_thread.advance(std::chrono::minutes(5));
  EXPECT_TRUE(w.h.fakes.windows.exists("clipboard"));

  ASSERT_TRUE(w.h.call("set_clipboard_window_compact", R"({"compact":true})").has_value());
  ASSERT_TRUE(w.h.call("set_clipboard_window_compact", R"({"compact":false})").has_value());
  w.run_main();
  EXPECT_EQ(w.window_calls(), (Names{"resize clipboard 390 360", "resize clipboard 390 580"}));
}

TEST(ClipboardWindow, ACloseReleasesTheWindowAfter60SecondsHidden) {
  WindowHarness w;
  auto open = [&] {
    ASSERT_TRUE(w.h.call("open_clipboard_window").has_value());
    w.run_main();
  };
  auto close = [&] {
    ASSERT_EQ(w.h.call("close_clipboard_window"), CommandReply("null"));
    w.run_main();
  };
  // No window: nothing to hide, and the release finds nothing.
  close();
  w.h.fakes.main_thread.advance(std::chrono::seconds(61));

  open();
  close();
  w.h.fakes.main_thread.advance(std::chrono::seconds(59));
  EXPECT_TRUE(w.h.fakes.windows.exists("clipboard"));
  w.h.fakes.main_thread.advance(std::chrono::seconds(1));
  EXPECT_FALSE(w.h.fakes.windows.exists("clipboard"));

  // Opened again within the 60 s: it stays.
  open();
  close();
  w.h.fakes.main_thread.advance(std::chrono::seconds(30));
  open();
  w.h.fakes.main_thread.advance(std::chrono::seconds(40));
  EXPECT_TRUE(w.h.fakes.windows.exists("clipboard"));

  // Close, open after 50 s, close 5 s later: the first release, due 5 s after the second close, takes it.
  close();
  w.h.fakes.main_thread.advance(std::chrono::seconds(50));
  open();
  w.h.fakes.main_thread.advance(std::chrono::seconds(5));
  close();
  w.h.fakes.main_thread.advance(std::chrono::seconds(5));
  EXPECT_FALSE(w.h.fakes.windows.exists("clipboard"));

  w.h.fakes.main_thread.close();
  EXPECT_EQ(w.h.call("close_clipboard_window"), err("window_error"));
  EXPECT_EQ(w.h.call("set_clipboard_window_compact", R"({"compact":true})"), err("window_error"));
  EXPECT_EQ(w.h.call("open_clipboard_window"), CommandReply("null"));
}

}  // namespace
}  // namespace tesmo
