// The clipboard watcher: what `poll` keeps of a copy (markers, source and exclusions, both limits, text before
// image), and the thread's cycle (baseline after starting, enabling and un-pausing, own writes, storing, pruning
// and events, a closed store, a broken clock).
#include "clipboard/clipboard_watcher.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <iterator>
#include <string>
#include <vector>

#include "clipboard/clipboard_commands.hpp"
#include "fake/command_harness.hpp"
#include "manifest/manifest.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::clipboard {
namespace {

using fake::FakeClipboard;
using fake::FakeClipboardContent;
using fake::FakeFrontmostApp;
using Names = std::vector<std::string>;

const std::vector<std::string> kTextTypes = {"TARGETS", "UTF8_STRING", "TEXT"};
const FrontmostApp kEditor{"org.example.Editor.desktop", "Editor"};

std::vector<std::uint8_t> bytes(std::size_t n) { return std::vector<std::uint8_t>(n, 0x42); }

struct PollSetup {
  FakeClipboard board;
  FakeFrontmostApp front;
  ClipboardWatcher watcher{board, front, std::string(manifest::identity().identifier)};
  PollSetup() {
    SUPPRESS_CHANGE_COUNT.store(kSuppressEmpty);
    front.set(kEditor);
    watcher.last_change_count = board.change_count();
  }
  std::optional<ClipboardSample> copy(FakeClipboardContent content, std::vector<std::string> excluded = {}) {
    board.set_content(std::move(content));
    return watcher.poll(excluded);
  }
};

TEST(ClipboardPoll, AnUnchangedCountReadsNothing) {
  PollSetup s;
  s.board.set_content({kTextTypes, "one", std::nullopt});
  ASSERT_TRUE(s.watcher.poll({}).has_value());
  const int reads = s.board.reads();
  EXPECT_FALSE(s.watcher.poll({}).has_value());
  EXPECT_EQ(s.board.reads(), reads);
}

TEST(ClipboardPoll, ATextBecomesATextOrLinkSampleWithItsSource) {
  PollSetup s;
  auto text = s.copy({kTextTypes, "  Hello\n  world ", std::nullopt});
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->kind, "text");
  EXPECT_EQ(text->content, "  Hello\n  world ");  // kept exactly as copied
  EXPECT_EQ(text->preview, "Hello world");
  EXPECT_EQ(text->byte_size, 16u);
  EXPECT_EQ(text->source_app_id, kEditor.app_id);
  EXPECT_EQ(text->source_app_name, kEditor.name);
  EXPECT_FALSE(text->image.has_value());

  auto link = s.copy({kTextTypes, "\n\nhttps://example.org/x\n\n", std::nullopt});
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->kind, "link");
  EXPECT_EQ(link->content, "\n\nhttps://example.org/x\n\n");
  EXPECT_TRUE(link->content_hash.starts_with("link:"));

  auto abc = s.copy({kTextTypes, "abc", std::nullopt});
  EXPECT_EQ(abc->content_hash, "text:af34d3c584abfa3a:3");
}

TEST(ClipboardPoll, MarkerTypesSkipTheWholeContent) {
  for (std::string_view marker : kMarkerTypes) {
    SCOPED_TRACE(marker);
    PollSetup s;
    EXPECT_FALSE(s.copy({{"UTF8_STRING", std::string(marker)}, "secret", std::nullopt}).has_value());
  }
  PollSetup s;
  // Compared exactly: another letter case is not the marker.
  EXPECT_TRUE(s.copy({{"UTF8_STRING", "X-KDE-PASSWORDMANAGERHINT"}, "fine", std::nullopt}).has_value());
  // Content without any type is nothing.
  EXPECT_FALSE(s.copy({{}, "no types", std::nullopt}).has_value());
}

TEST(ClipboardPoll, TextComesBeforeTheImageAndBothLimitsHoldAtTheirEdge) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<std::vector<std::uint8_t>> png;
    std::optional<std::string> kind;  // absent: nothing kept
    std::uint64_t size = 0;
  };
  const std::vector<Case> cases = {
      {"text beside an image", "words", bytes(10), "text", 5},
      {"blank text beside an image", " \n\t", bytes(10), "image", 10},
      {"blank text alone", " \n\t", std::nullopt, std::nullopt},
      {"text at the limit", std::string(kMaxTextBytes, 'x'), std::nullopt, "text", kMaxTextBytes},
      {"text over the limit", std::string(kMaxTextBytes + 1, 'x'), std::nullopt, std::nullopt},
      {"text over the limit hides the image", std::string(kMaxTextBytes + 1, 'x'), bytes(10), std::nullopt},
      {"image at the limit", std::nullopt, bytes(kMaxImageBytes), "image", kMaxImageBytes},
      {"image over the limit", std::nullopt, bytes(kMaxImageBytes + 1), std::nullopt},
      {"no text and no image", std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PollSetup s;
    auto sample = s.copy({{"UTF8_STRING", "image/png"}, c.text, c.png});
    ASSERT_EQ(sample.has_value(), c.kind.has_value());
    if (!sample) continue;
    EXPECT_EQ(sample->kind, *c.kind);
    EXPECT_EQ(sample->byte_size, c.size);
    if (*c.kind == "image") {
      EXPECT_EQ(sample->image, c.png);
      EXPECT_FALSE(sample->content.has_value());
      EXPECT_TRUE(sample->content_hash.starts_with("image:"));
      EXPECT_TRUE(sample->preview.starts_with("图片 · "));
    }
  }
  PollSetup s;
  EXPECT_EQ(s.copy({{"image/png"}, std::nullopt, bytes(1536)})->preview, "图片 · 1.5 KB");
}

TEST(ClipboardPoll, SourceAndExclusions) {
  const std::string own(manifest::identity().identifier);
  struct Case {
    const char* name;
    std::optional<FrontmostApp> front;
    std::vector<std::string> excluded;
    bool kept;
    std::optional<std::string> source;
  };
  const std::vector<Case> cases = {
      {"excluded in another letter case", kEditor, {"ORG.EXAMPLE.editor.desktop"}, false, std::nullopt},
      {"another app excluded", kEditor, {"org.other.App"}, true, kEditor.app_id},
      {"nothing frontmost with exclusions", std::nullopt, {"org.other.App"}, false, std::nullopt},
      {"nothing frontmost without exclusions", std::nullopt, {}, true, std::nullopt},
      {"we are frontmost with exclusions", FrontmostApp{own, "Tesmo"}, {"org.other.App"}, false, std::nullopt},
      {"we are frontmost without exclusions", FrontmostApp{own, "Tesmo"}, {}, true, std::nullopt},
      {"an app without a name", FrontmostApp{"org.example.Nameless", ""}, {}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PollSetup s;
    s.front.set(c.front);
    auto sample = s.copy({kTextTypes, "copied", std::nullopt}, c.excluded);
    ASSERT_EQ(sample.has_value(), c.kept);
    if (!sample) continue;
    EXPECT_EQ(sample->source_app_id, c.source);
    EXPECT_EQ(sample->source_app_name.has_value(), c.source.has_value());
  }
}

TEST(ClipboardPoll, OurOwnWriteIsSkippedOnceAndTheNextCopyIsKept) {
  PollSetup s;
  ASSERT_TRUE(copy_text(s.board, "written back"));
  EXPECT_FALSE(s.watcher.poll({}).has_value());
  EXPECT_EQ(SUPPRESS_CHANGE_COUNT.load(), kSuppressEmpty);
  // Our write, then another program's copy before the next poll: the copy is the content and it is kept.
  ASSERT_TRUE(copy_image(s.board, bytes(20)));
  s.board.set_content({kTextTypes, "theirs", std::nullopt});
  auto sample = s.watcher.poll({});
  ASSERT_TRUE(sample.has_value());
  EXPECT_EQ(sample->content, "theirs");

  // A failed write leaves the suppression as it was.
  s.board.fail_writes(true);
  SUPPRESS_CHANGE_COUNT.store(77);
  EXPECT_FALSE(copy_text(s.board, "x"));
  EXPECT_FALSE(copy_image(s.board, bytes(3)));
  EXPECT_EQ(SUPPRESS_CHANGE_COUNT.load(), 77);
}

// ---- the thread's cycle

// A clipboard that checks that the thread reading the content does not hold the AppCore lock. Only the reader's
// own hold counts: the test's thread takes the lock to look at the store while the watcher runs.
class LockCheckingClipboard final : public Clipboard {
 public:
  explicit LockCheckingClipboard(FakeClipboard& inner) : inner_(inner) {}
  std::shared_ptr<Guarded<AppCore>> core;
  int reads_under_lock = 0;
  std::int64_t change_count() override { return inner_.change_count(); }
  void on_change(std::function<void()> changed) override { inner_.on_change(std::move(changed)); }
  std::optional<std::vector<std::string>> types() override {
    check();
    return inner_.types();
  }
  std::optional<std::string> text() override {
    check();
    return inner_.text();
  }
  std::optional<std::vector<std::uint8_t>> png() override {
    check();
    return inner_.png();
  }
  std::optional<std::int64_t> write_text(std::string_view text) override { return inner_.write_text(text); }
  std::optional<std::int64_t> write_png(std::span<const std::uint8_t> png) override { return inner_.write_png(png); }

 private:
  void check() {
    if (core && core->held_by_current_thread()) ++reads_under_lock;
  }
  FakeClipboard& inner_;
};

struct CycleSetup {
  tesmo_test::TempDir dir;
  fake::CommandHarness h{dir.path(), [](CommandRegistry& r) { register_clipboard_commands(r); }};
  LockCheckingClipboard board{h.fakes.clipboard};
  Platform ports = with_board(h.ports(), board);
  std::unique_ptr<WatcherThread> thread;

  static Platform with_board(Platform p, Clipboard& b) {
    Platform copy{p};
    return Platform{copy.main_thread, copy.events,  copy.clocks,   copy.environment, copy.processes,
                    copy.sleep,       copy.windows, copy.tray,     copy.shortcuts,   copy.notifier,
                    copy.chime,       copy.login_item, copy.console, copy.rest_presentation, copy.idle,
                    copy.file_opener, copy.frontmost, copy.devices, copy.screens, copy.island_window, b, copy.session, copy.app_icons};
  }

  CycleSetup() {
    SUPPRESS_CHANGE_COUNT.store(kSuppressEmpty);
    board.core = h.state().core;
    h.fakes.frontmost.set(kEditor);
    h.with_core([](AppCore& core) { return core.ensure_open().has_value(); });
    thread = std::make_unique<WatcherThread>(h.state(), ports);
    thread->start();
  }
  void set_switches(bool enabled, bool paused) {
    h.with_core([&](AppCore& core) {
      core.clipboard_enabled_flag->store(enabled);
      core.clipboard_paused_flag->store(paused);
      return 0;
    });
  }
  void set_meta(const std::string& key, const std::string& value) {
    h.with_core([&](AppCore& core) { return core.store->set_metadata(key, value).has_value(); });
  }
  std::vector<tesmo_core::clipboard::ClipboardItem> items() {
    return h.with_core([](AppCore& core) {
      return core.store->clipboard_items(std::nullopt, std::nullopt, false, 500).value();
    });
  }
  void copy(std::string text) { h.fakes.clipboard.copy_text(std::move(text)); }
  Names events() {
    Names names = h.fakes.events.names();
    h.fakes.events.clear();
    return names;
  }
  // Enabled, with the first active cycle's baseline taken.
  void arm() {
    set_meta("clipboard_enabled", "1");  // as the command stores it: a reopened store reads the switch again
    set_switches(true, false);
    thread->cycle();
    ASSERT_TRUE(thread->armed());
  }
};

const Names kBoth = {"tesmo://clipboard-changed", "tesmo://external-copy"};

TEST(ClipboardWatcherCycle, CapturesOnlyAfterTheBaselineOfAnActiveCycle) {
  CycleSetup s;
  s.copy("while off");
  s.thread->cycle();
  EXPECT_FALSE(s.thread->armed());
  s.set_switches(true, false);
  s.thread->cycle();  // baseline: the copy made while off is never taken
  EXPECT_TRUE(s.thread->armed());
  s.thread->cycle();
  EXPECT_TRUE(s.items().empty());

  s.copy("first");
  s.thread->cycle();
  auto items = s.items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].content, "first");
  EXPECT_EQ(items[0].source_app_name, "Editor");
  EXPECT_EQ(items[0].created_at, 1'750'000'000);
  EXPECT_EQ(s.events(), kBoth);
  EXPECT_EQ(s.board.reads_under_lock, 0);

  // Paused: a copy then is not taken after un-pausing, nor one made within the first cycle after it.
  s.set_switches(true, true);
  s.copy("while paused");
  s.thread->cycle();
  s.set_switches(true, false);
  s.copy("just after un-pausing");
  s.thread->cycle();
  s.thread->cycle();
  EXPECT_EQ(s.items().size(), 1u);
  EXPECT_TRUE(s.events().empty());
}

TEST(ClipboardWatcherCycle, ADuplicateMovesToNowAndSendsBothEventsAgain) {
  CycleSetup s;
  s.arm();
  s.copy("same");
  s.thread->cycle();
  s.h.fakes.frontmost.set(FrontmostApp{"org.example.Other", "Other"});
  s.h.fakes.clocks.set_wall(1'750'000'100);
  s.copy("same");
  s.thread->cycle();
  auto items = s.items();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].created_at, 1'750'000'100);
  EXPECT_EQ(items[0].source_app_name, "Editor");  // the first copy's source stays
  EXPECT_EQ(s.events(), (Names{kBoth[0], kBoth[1], kBoth[0], kBoth[1]}));

  // Feedback off: only the history event.
  s.set_meta("clipboard_copy_feedback", "0");
  s.copy("quiet");
  s.thread->cycle();
  EXPECT_EQ(s.events(), Names{"tesmo://clipboard-changed"});
}

TEST(ClipboardWatcherCycle, StoredLimitsAndExclusionsApplyAtEachCapture) {
  CycleSetup s;
  s.arm();
  s.set_meta("clipboard_max_items", "+2");
  s.set_meta("clipboard_excluded_apps", R"(["org.example.editor.DESKTOP"])");
  s.copy("excluded");
  s.thread->cycle();
  EXPECT_TRUE(s.items().empty());
  EXPECT_TRUE(s.events().empty());

  s.set_meta("clipboard_excluded_apps", "not json");  // unreadable: no exclusions
  for (int i = 0; i < 3; ++i) {
    s.h.fakes.clocks.set_wall(1'750'000'000 + i);
    s.copy("copy " + std::to_string(i));
    s.thread->cycle();
  }
  auto items = s.items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].content, "copy 2");
  EXPECT_EQ(items[1].content, "copy 1");
}

TEST(ClipboardWatcherCycle, AClosedStoreKeepsTheChangeAndABrokenClockDropsIt) {
  CycleSetup s;
  s.arm();
  s.h.with_core([](AppCore& core) {
    core.store.reset();
    return 0;
  });
  s.copy("pending");
  s.thread->cycle();
  s.thread->cycle();
  EXPECT_TRUE(s.events().empty());
  // The watcher never opens the store; once a command did, the same change is taken.
  ASSERT_TRUE(s.h.with_core([](AppCore& core) { return core.ensure_open().has_value(); }));
  s.thread->cycle();
  ASSERT_EQ(s.items().size(), 1u);
  EXPECT_EQ(s.items()[0].content, "pending");
  s.events();

  s.h.fakes.clocks.set_wall(-10);
  s.copy("no clock");
  s.thread->cycle();
  s.h.fakes.clocks.set_wall(1'750'000'500);
  s.thread->cycle();  // the change is not looked at again
  EXPECT_EQ(s.items().size(), 1u);
  EXPECT_TRUE(s.events().empty());
}

// An image large enough to fill the journal past its automatic checkpoint is still folded into the database
// file by the cycle that captured it, only after the lock.
TEST(ClipboardWatcherCycle, ALargeImageEndsUpInTheDatabaseFile) {
  CycleSetup s;
  s.arm();
  std::vector<std::uint8_t> png;
  const std::string mark = "LARGE-PNG-3e8a";
  while (png.size() < 5'000'000) png.insert(png.end(), mark.begin(), mark.end());
  s.h.fakes.clipboard.set_content({{"image/png"}, std::nullopt, png});
  s.thread->cycle();
  ASSERT_EQ(s.items().size(), 1u);
  EXPECT_EQ(s.events(), kBoth);
  std::ifstream file(s.dir.path() / "tesmo.sqlite3", std::ios::binary);
  const std::string database((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(database.find(mark + mark), std::string::npos);
}

TEST(ClipboardWatcherCycle, ACopyBackIsNotCapturedButTheNextCopyIs) {
  CycleSetup s;
  s.arm();
  s.copy("original");
  s.thread->cycle();
  const std::string id = s.items()[0].id.text();
  s.events();
  ASSERT_TRUE(s.h.call("copy_clipboard_item", R"({"id":")" + id + R"(","plainText":false})").has_value());
  EXPECT_EQ(s.h.fakes.clipboard.writes(), Names{"text:original"});
  s.thread->cycle();
  EXPECT_EQ(s.events(), Names{"tesmo://clipboard-changed"});  // from the command only
  EXPECT_EQ(s.items().size(), 1u);
  s.copy("next");
  s.thread->cycle();
  EXPECT_EQ(s.items().size(), 2u);
}


// The running thread: nothing but a copy, a switch or the store's opening makes it look again, and each of them
// does at once, so a copy made right after enabling or resuming is kept and one left while the store was closed
// is taken when it opens.
class RunningWatcher {
 public:
  explicit RunningWatcher(CycleSetup& s) : s_(s) {
    s_.thread->after_cycle = [this] {
      {
        std::lock_guard lock(mutex_);
        ++cycles_;
      }
      cycled_.notify_all();
    };
    thread_ = std::thread([this] { s_.thread->run(); });
  }
  ~RunningWatcher() {
    s_.h.state().shutdown->store(true);
    s_.thread->wake();
    thread_.join();
  }
  // Waits, pass by pass, until `done` holds after at least `passes` passes; false when no pass comes for 60 s
  // (a hang).
  template <class Done>
  bool wait_for(int passes, Done done) {
    std::unique_lock lock(mutex_);
    for (;;) {
      const int seen = cycles_;
      if (seen >= passes) {
        lock.unlock();
        const bool ok = done();
        lock.lock();
        if (ok) return true;
      }
      if (!cycled_.wait_for(lock, std::chrono::seconds(60), [&] { return cycles_ != seen; })) return false;
    }
  }
  int cycles() {
    std::lock_guard lock(mutex_);
    return cycles_;
  }

 private:
  CycleSetup& s_;
  std::mutex mutex_;
  std::condition_variable cycled_;
  int cycles_ = 0;
  std::thread thread_;
};

std::set<std::string> contents(const std::vector<tesmo_core::clipboard::ClipboardItem>& items) {
  std::set<std::string> out;
  for (const auto& item : items) out.insert(item.content.value_or(""));
  return out;
}

TEST(ClipboardWatcherThread, WakesForCopiesSwitchesAndTheStoreOpening) {
  CycleSetup s;
  RunningWatcher running(s);
  const auto passes_after = [&](auto action) {
    const int before = running.cycles();
    action();
    return running.wait_for(before + 1, [] { return true; });
  };
  ASSERT_TRUE(running.wait_for(1, [] { return true; }));  // the first pass, with history off

  ASSERT_TRUE(passes_after([&] { ASSERT_TRUE(s.h.call("set_clipboard_enabled", R"({"enabled":true})").has_value()); }));
  (void)s.events();  // the command's own
  s.copy("right after enabling");
  ASSERT_TRUE(running.wait_for(0, [&] { return s.items().size() == 1; }));
  EXPECT_EQ(s.items()[0].content, "right after enabling");
  EXPECT_EQ(s.events(), kBoth);

  // Paused: a copy then is followed, not kept; resuming arms again, and the next copy is kept.
  ASSERT_TRUE(passes_after([&] { ASSERT_TRUE(s.h.call("set_clipboard_paused", R"({"paused":true})").has_value()); }));
  ASSERT_TRUE(passes_after([&] { s.copy("while paused"); }));
  ASSERT_TRUE(passes_after([&] { ASSERT_TRUE(s.h.call("set_clipboard_paused", R"({"paused":false})").has_value()); }));
  s.copy("after resuming");
  ASSERT_TRUE(running.wait_for(0, [&] { return s.items().size() == 2; }));
  EXPECT_EQ(contents(s.items()), (std::set<std::string>{"right after enabling", "after resuming"}));

  // A copy seen while the store is closed waits for the store, whoever opens it.
  s.h.with_core([](AppCore& core) {
    core.store.reset();
    return 0;
  });
  ASSERT_TRUE(passes_after([&] { s.copy("while closed"); }));
  ASSERT_TRUE(s.h.call("get_clipboard_settings", "{}").has_value());
  ASSERT_TRUE(running.wait_for(0, [&] { return s.items().size() == 3; }));
  EXPECT_TRUE(contents(s.items()).contains("while closed"));
  EXPECT_EQ(s.board.reads_under_lock, 0);
}

}  // namespace
}  // namespace tesmo::clipboard
