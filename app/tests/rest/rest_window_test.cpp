// The Rest Space control and its commands, headless: admission, pausing what runs, the open step's outcomes on
// the main thread, ticks, the ends a stop maps to, the native exits and the journal retry.
#include "rest/rest_window.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "i18n/i18n.hpp"
#include "support/rest_harness.hpp"

namespace tesmo {
namespace {

using testing::RestHarness;
constexpr std::uint64_t kSec = RestHarness::kSec;

class RestWindow : public ::testing::Test {
 protected:
  RestWindow() : language_(i18n::current()) { i18n::set_current(i18n::Lang::English); }
  ~RestWindow() override { i18n::set_current(language_); }
  i18n::Lang language_;
  fake::FakePlatform& fakes() { return r.h.fakes; }
  // Awake time passing: the machine clocks and the calendar clock move together.
  void advance(std::uint64_t ns) { fakes().clocks.advance_ns(ns); }
  void focus_main(bool focused = true) {
    WindowSpec spec;
    spec.label = "main";
    spec.url = "index.html?view=main";
    (void)fakes().windows.create(spec);
    fakes().windows.set_focused("main", focused);
  }
  // Fails every metadata write until dropped, as a full disk does.
  void fail_writes(bool on) {
    r.store();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((r.dir.path() / "tesmo.sqlite3").c_str(), &db), SQLITE_OK);
    const char* sql =
        on ? "CREATE TRIGGER fail_updates BEFORE UPDATE ON tesmo_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
             "CREATE TRIGGER fail_inserts BEFORE INSERT ON tesmo_metadata BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
           : "DROP TRIGGER fail_updates; DROP TRIGGER fail_inserts;";
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  void set_idle_minutes(std::uint32_t minutes) {
    r.h.with_core([&](AppCore& core) {
      (void)core.ensure_open();
      core.rest_preferences.idle_minutes = minutes;
    });
  }
  void set_pomodoro(pomodoro::PomodoroPhase phase, pomodoro::PomodoroStatus status) {
    r.h.with_core([&](AppCore& core) {
      (void)core.ensure_open();
      core.pomodoro.phase = phase;
      core.pomodoro.status = status;
      core.refresh_timer_running_flag();
    });
  }

  RestHarness r;
};

TEST_F(RestWindow, AManualBreakPausesARunningFocusOpensTheWindowAndIsReadBack) {
  r.ok("focus_start", R"({"taskId":"  "})");
  advance(2 * kSec);
  fakes().events.clear();

  EXPECT_TRUE(r.ok("start_rest_space", R"({"kind":"breathe"})").is_null());

  auto focus = r.store().get_active_focus();
  ASSERT_TRUE(focus && *focus);
  EXPECT_EQ((*focus)->status, tesmo_core::ActiveFocusStatus::Paused);
  ASSERT_TRUE((*focus)->pause_reason.has_value());
  EXPECT_EQ((*focus)->pause_reason->text(), "user");
  EXPECT_TRUE((*focus)->needs_recovery_ack);
  EXPECT_FALSE(r.h.with_core([](AppCore& core) { return core.timer_running_flag->load(); }));

  // The tray is redrawn before the windows hear of it; the window is built as the page expects it.
  EXPECT_EQ(fakes().events.names(), (std::vector<std::string>{RestHarness::kTrayRedraw, "tesmo://state-changed"}));
  auto spec = fakes().windows.spec("rest-space");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->url, "index.html?view=rest-space");
  EXPECT_EQ(spec->width, 1000);
  EXPECT_EQ(spec->height, 650);
  EXPECT_TRUE(fakes().rest_presentation.up());

  auto state = r.ok("rest_space_state");
  EXPECT_EQ(state["kind"], "breathe");
  EXPECT_EQ(state["plannedSec"], 12);
  EXPECT_EQ(state["holdToExit"], true);
  EXPECT_TRUE(state["end"].is_null());
  EXPECT_EQ(r.error("start_rest_space", R"({"kind":"eye"})"), "rest_space_already_running");

  // The island hid once the break was full screen and comes back when its window goes.
  EXPECT_EQ(r.island_syncs, std::vector<bool>{true});
  EXPECT_TRUE(r.ok("stop_rest_space", R"({"input":"click"})").is_null());
  r.until([&] { return !fakes().windows.exists("rest-space"); });
  EXPECT_EQ(r.island_syncs, (std::vector<bool>{true, false}));
}

TEST_F(RestWindow, AnUnknownKindIsTheShellsDecodingErrorAndPausesNothing) {
  r.ok("focus_start", R"({"taskId":"  "})");
  EXPECT_NE(r.error("start_rest_space", R"({"kind":"long"})").find("invalid args `kind`"), std::string::npos);
  EXPECT_EQ((*r.store().get_active_focus())->status, tesmo_core::ActiveFocusStatus::Running);
  EXPECT_FALSE(r.held());
}

TEST_F(RestWindow, ShortBreaksLastThePomodorosBreakAndStandForAPendingOne) {
  struct Case {
    pomodoro::PomodoroPhase phase;
    pomodoro::PomodoroStatus status;
    std::uint32_t planned;
    bool skipped;
  };
  const Case cases[] = {
      {pomodoro::PomodoroPhase::ShortBreak, pomodoro::PomodoroStatus::AwaitingNext, 5 * 60, true},
      {pomodoro::PomodoroPhase::LongBreak, pomodoro::PomodoroStatus::AwaitingNext, 15 * 60, true},
      {pomodoro::PomodoroPhase::Idle, pomodoro::PomodoroStatus::Idle, 5 * 60, false},
  };
  for (const auto& c : cases) {
    set_pomodoro(c.phase, c.status);
    ASSERT_TRUE(r.start(rest::Kind::Short, false));
    EXPECT_EQ(r.held()->planned_sec, c.planned);
    auto after = r.h.with_core([](AppCore& core) { return std::pair(core.pomodoro.phase, core.pomodoro.status); });
    if (c.skipped) {
      EXPECT_EQ(after.first, pomodoro::PomodoroPhase::Work) << "the pending break is dropped for the next work round";
    } else {
      EXPECT_EQ(after.second, pomodoro::PomodoroStatus::Idle);
    }
    ASSERT_TRUE(r.ok("stop_rest_space", "{}").is_null());
  }
}

// Each automatic start below is refused with "rest_space_busy" before anything is paused or written.
TEST_F(RestWindow, AutomaticStartsAreRefusedByTheIdleAndActivityRule) {
  focus_main();
  fakes().idle.set(600);
  set_idle_minutes(10);
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::function<void()> undo;
  };
  const Case cases[] = {
      {"idle minutes 0", [&] { set_idle_minutes(0); }, [&] { set_idle_minutes(10); }},
      {"599 s idle", [&] { fakes().idle.set(599.9); }, [&] { fakes().idle.set(600); }},
      {"no idle reading", [&] { fakes().idle.set(std::nullopt); }, [&] { fakes().idle.set(600); }},
      {"a paused focus",
       [&] {
         r.ok("focus_start", R"({"taskId":"  "})");
         advance(2 * kSec);
         r.ok("focus_pause");
       },
       [&] {
         r.ok("focus_finish", R"({"logicalSessionId":null})");
       }},
      {"pomodoro awaiting its next phase",
       [&] { set_pomodoro(pomodoro::PomodoroPhase::ShortBreak, pomodoro::PomodoroStatus::AwaitingNext); },
       [&] { set_pomodoro(pomodoro::PomodoroPhase::Idle, pomodoro::PomodoroStatus::Idle); }},
      {"a panel dialog", [&] { r.h.state().panel_modal_open->store(true); },
       [&] { r.h.state().panel_modal_open->store(false); }},
      {"the camera in use", [&] { r.control->devices_in_use = [] { return true; }; },
       [&] { r.control->devices_in_use = nullptr; }},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto before = r.meta(rest::kActiveKey);
    auto started = r.start(rest::Kind::Short, true);
    ASSERT_FALSE(started) << c.what;
    EXPECT_EQ(started.error(), "rest_space_busy") << c.what;
    EXPECT_FALSE(r.held()) << c.what;
    EXPECT_EQ(r.meta(rest::kActiveKey), before) << c.what;
    c.undo();
  }
  // With every condition met it opens, and an automatic break never asks for the hold.
  ASSERT_TRUE(r.start(rest::Kind::Short, true));
  EXPECT_TRUE(r.held()->automatic);
  EXPECT_FALSE(r.held()->hold_to_exit);
}

// The outcomes of the main-thread step: a failure after the break began journals it as "window_error" at once,
// removes the window and hands the opening error to the caller.
TEST_F(RestWindow, AWindowThatCannotOpenEndsTheBreakAsWindowError) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string error;
  };
  const Case cases[] = {
      {"presentation check", [&] { fakes().rest_presentation.fail_with("rest_native_fullscreen_unavailable"); },
       "rest_native_fullscreen_unavailable"},
      {"window build", [&] { fakes().windows.fail_with("the window could not be created"); },
       "the window could not be created"},
      {"automatic, another program became active",
       [&] {
         focus_main();
         fakes().idle.set(600);
         fakes().rest_presentation.set_application_active(false);
       },
       "rest_space_busy"},
      {"automatic, another full screen",
       [&] {
         focus_main();
         fakes().idle.set(600);
         fakes().rest_presentation.set_other_options(kPresentationFullScreen);
       },
       "rest_space_busy"},
      {"automatic, two screens",
       [&] {
         focus_main();
         fakes().idle.set(600);
         fakes().rest_presentation.set_screen_count(2);
       },
       "rest_space_busy"},
  };
  std::size_t journaled = 0;
  for (const auto& c : cases) {
    const bool automatic = c.error == "rest_space_busy";
    c.arrange();
    auto started = r.start(rest::Kind::Eye, automatic);
    ASSERT_FALSE(started) << c.what;
    EXPECT_EQ(started.error(), c.error) << c.what;
    auto runs = r.runs();
    ASSERT_EQ(runs.size(), ++journaled) << c.what;
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const rest::State& s) { return s.elapsed_sec == 0; }),
              static_cast<long>(runs.size()));
    EXPECT_FALSE(r.held()) << c.what;
    EXPECT_FALSE(fakes().windows.exists("rest-space")) << c.what;
    EXPECT_FALSE(fakes().rest_presentation.up()) << c.what;
    fakes().rest_presentation.fail_with(std::nullopt);
    fakes().windows.fail_with(std::nullopt);
    fakes().rest_presentation.set_application_active(true);
    fakes().rest_presentation.set_other_options(0);
    fakes().rest_presentation.set_screen_count(1);
  }
  for (const auto& run : r.runs()) EXPECT_EQ(run.end, rest::End::WindowError);
  // Only the failed presentation had the island told anything: it never hid.
  EXPECT_EQ(r.island_syncs, std::vector<bool>{false});
}

TEST_F(RestWindow, AStepTheLoopNeverRunsEndsTheBreakAsUnavailable) {
  fakes().main_thread.close();
  auto started = r.run([&] { return rest_window::start(r.control, rest::Kind::Eye, false); });
  ASSERT_FALSE(started);
  EXPECT_FALSE(r.held());
  ASSERT_EQ(r.runs().size(), 1u);
  EXPECT_EQ(r.runs()[0].end, rest::End::WindowError);
}

TEST_F(RestWindow, TheStopInputChoosesTheEndExactlyAndTheElapsedSecondsAreWhole) {
  const std::pair<const char*, rest::End> cases[] = {
      {R"({"input":"shortcut"})", rest::End::Shortcut}, {R"({"input":"held"})", rest::End::Held},
      {R"({"input":"click"})", rest::End::Click},       {R"({"input":"escape"})", rest::End::Escape},
      {R"({"input":"Escape"})", rest::End::Exited},     {R"({"input":"cancel"})", rest::End::Exited},
      {R"({"input":null})", rest::End::Exited},         {"{}", rest::End::Exited},
  };
  for (const auto& [args, end] : cases) {
    ASSERT_TRUE(r.ok("start_rest_space", R"({"kind":"short"})").is_null());
    advance(7 * kSec + 400'000'000);
    ASSERT_TRUE(r.ok("stop_rest_space", args).is_null()) << args;
    r.until([&] { return !fakes().windows.exists("rest-space"); });
    EXPECT_TRUE(r.ok("rest_space_state").is_null());
    auto runs = r.runs();
    auto it = std::find_if(runs.begin(), runs.end(), [&](const rest::State& s) { return s.end == end; });
    ASSERT_NE(it, runs.end()) << args;
    EXPECT_EQ(it->elapsed_sec, 7u) << args;
  }
}

TEST_F(RestWindow, StoppingWithNothingHeldStillRedrawsAndBroadcasts) {
  EXPECT_TRUE(r.ok("stop_rest_space", R"({"input":"held"})").is_null());
  EXPECT_EQ(fakes().events.names(), (std::vector<std::string>{RestHarness::kTrayRedraw, "tesmo://state-changed"}));
  EXPECT_TRUE(r.runs().empty());
}

TEST_F(RestWindow, TicksSendProgressToTheRestWindowOnlyAndACompletedBreakTellsEveryWindow) {
  ASSERT_TRUE(r.start(rest::Kind::Breathe, false));
  fakes().events.clear();
  rest_window::tick(r.control);  // the same second: nothing
  advance(3 * kSec);
  rest_window::tick(r.control);
  auto events = fakes().events.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].window, "rest-space");
  EXPECT_EQ(events[0].name, "tesmo://rest-tick");
  EXPECT_EQ(nlohmann::json::parse(events[0].payload_json)["elapsedSec"], 3);

  advance(20 * kSec);
  fakes().events.clear();
  rest_window::tick(r.control);
  r.until([&] { return !fakes().windows.exists("rest-space"); });
  EXPECT_EQ(fakes().events.names(), (std::vector<std::string>{RestHarness::kTrayRedraw, "tesmo://state-changed"}));
  ASSERT_EQ(r.runs().size(), 1u);
  EXPECT_EQ(r.runs()[0].end, rest::End::Completed);
  EXPECT_EQ(r.runs()[0].elapsed_sec, 12u);
  EXPECT_EQ(r.meta(rest::kActiveKey), "");
}

TEST_F(RestWindow, ASleepFinishKeepsTheLastTickedSeconds) {
  ASSERT_TRUE(r.start(rest::Kind::Short, false));
  advance(4 * kSec);
  rest_window::tick(r.control);
  advance(9 * kSec);
  ASSERT_TRUE(r.run([&] { return rest_window::finish(r.control, rest::End::Sleep); }));
  ASSERT_EQ(r.runs().size(), 1u);
  EXPECT_EQ(r.runs()[0].end, rest::End::Sleep);
  EXPECT_EQ(r.runs()[0].elapsed_sec, 4u);
}

TEST_F(RestWindow, AJournalThatCannotBeWrittenOnStopIsKeptAndWrittenByALaterTick) {
  ASSERT_TRUE(r.start(rest::Kind::Eye, false));
  fail_writes(true);
  EXPECT_NE(r.error("stop_rest_space", R"({"input":"click"})").find("disk full"), std::string::npos);
  r.until([&] { return !fakes().notifier.sent().empty(); });
  EXPECT_EQ(fakes().notifier.sent().back().title, "Tesmo · Rest record pending");
  EXPECT_EQ(r.ok("rest_space_state")["end"], "click");
  EXPECT_EQ(r.error("start_rest_space", R"({"kind":"eye"})"), "rest_space_already_running");

  fail_writes(false);
  fakes().events.clear();
  rest_window::tick(r.control);
  EXPECT_FALSE(r.held());
  ASSERT_EQ(r.runs().size(), 1u);
  EXPECT_EQ(r.runs()[0].end, rest::End::Click);
  EXPECT_EQ(r.count(RestHarness::kTrayRedraw), 1u);
}

TEST_F(RestWindow, TheShortcutAndTheObserversEndTheBreakWithTheirReason) {
  const std::pair<RestExitCause, rest::End> cases[] = {
      {RestExitCause::shortcut, rest::End::Shortcut},
      {RestExitCause::session_inactive, rest::End::SessionInactive},
      {RestExitCause::screens_slept, rest::End::Sleep},
      {RestExitCause::display_changed, rest::End::DisplayChanged},
  };
  for (const auto& [cause, end] : cases) {
    ASSERT_TRUE(r.start(rest::Kind::Eye, false));
    ASSERT_TRUE(fakes().rest_presentation.raise_exit(cause));
    r.until([&] { return !r.held() && !fakes().windows.exists("rest-space"); });
    auto runs = r.runs();
    EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [&](const rest::State& s) { return s.end == end; }), 1);
  }
  // The window's close request never closes it directly: the break ends as "exited".
  ASSERT_TRUE(r.start(rest::Kind::Eye, false));
  fakes().windows.raise_event("rest-space", WindowEvent::close_requested);
  r.until([&] { return !r.held(); });
  EXPECT_FALSE(fakes().windows.exists("rest-space"));
  auto runs = r.runs();
  EXPECT_EQ(std::count_if(runs.begin(), runs.end(), [](const rest::State& s) { return s.end == rest::End::Exited; }),
            1);
}

TEST_F(RestWindow, TheIdlePromptIsAnsweredByTheSpawnedStartNeverByTheHandler) {
  std::atomic<int> answers{0};
  std::atomic<bool> opened{false};
  auto answer = [&](bool o) {
    opened = o;
    ++answers;
  };
  // Refused by the window policy on the main thread itself: the main window has no focus.
  rest_window::handle_idle_prompt(r.control, answer);
  EXPECT_EQ(answers, 1);
  EXPECT_FALSE(opened);

  focus_main();
  fakes().idle.set(601);
  rest_window::handle_idle_prompt(r.control, answer);
  EXPECT_EQ(answers, 1) << "the handler returned before the start it spawned answered";
  r.until([&] { return answers == 2; });
  EXPECT_TRUE(opened);
  EXPECT_EQ(r.held()->planned_sec, 300u);
}

TEST_F(RestWindow, AFailedTrayStartSaysWhyInANotification) {
  ASSERT_TRUE(r.start(rest::Kind::Eye, false));
  rest_window::show_from_tray(r.control);
  r.until([&] { return !fakes().notifier.sent().empty(); });
  EXPECT_EQ(fakes().notifier.sent().back(), (fake::Notification{"Tesmo · Rest Space", "rest_space_already_running"}));
}

TEST_F(RestWindow, PreferencesAreBoundedStoredAndAnsweredWithoutAnEvent) {
  EXPECT_EQ(r.ok("set_rest_preferences", R"({"preferences":{"idleMinutes":300}})"),
            nlohmann::json::parse(R"({"idleMinutes":120,"scene":"landscape","holdToExit":true})"));
  EXPECT_EQ(r.ok("set_rest_preferences", R"({"preferences":{"scene":"minimal"}})"),
            nlohmann::json::parse(R"({"idleMinutes":10,"scene":"minimal","holdToExit":true})"));
  EXPECT_EQ(r.meta(rest::kPreferencesKey), R"({"idleMinutes":10,"scene":"minimal","holdToExit":true})");
  EXPECT_EQ(r.ok("set_rest_preferences", R"({"preferences":{"idleMinutes":0,"holdToExit":false}})")["idleMinutes"], 0);
  EXPECT_EQ(r.h.with_core([](AppCore& core) { return core.rest_preferences.idle_minutes; }), 0u);
  EXPECT_NE(r.error("set_rest_preferences", R"({"preferences":{"scene":"beach"}})").find("invalid args"),
            std::string::npos);
  EXPECT_TRUE(fakes().events.names().empty());
}

TEST_F(RestWindow, AQuitFinishJournalsTheBreakAsQuit) {
  ASSERT_TRUE(r.start(rest::Kind::Eye, false));
  advance(2 * kSec);
  ASSERT_TRUE(r.run([&] { return rest_window::finish(r.control, rest::End::Quit); }));
  ASSERT_EQ(r.runs().size(), 1u);
  EXPECT_EQ(r.runs()[0].end, rest::End::Quit);
  EXPECT_EQ(r.runs()[0].elapsed_sec, 2u);
}

}  // namespace
}  // namespace tesmo
