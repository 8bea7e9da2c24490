// The tray menu (entries, order, key hints, the drawn icons), its handlers and building the icon; the tray
// commands and the snapshot through the headless harness.
#include <gtest/gtest.h>

#include <thread>

#include "fake/command_harness.hpp"
#include "fake/fake_platform.hpp"
#include "i18n/i18n.hpp"
#include "runtime/app_core.hpp"
#include "shell/shell_commands.hpp"
#include "shell/tray/tray_icons.hpp"
#include "shell/tray/tray_menu.hpp"
#include "shell/tray/tray_render.hpp"
#include "support/rest_break.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using tray_icons::Canvas;

struct English {
  English() { i18n::set_current(i18n::Lang::English); }
  ~English() { i18n::set_current(i18n::Lang::Chinese); }
};

// The canvas as rows of '#' and '.', for readable comparisons.
std::vector<std::string> picture(const Canvas& c) {
  std::vector<std::string> rows;
  for (int y = 0; y < 16; ++y) {
    std::string row;
    for (int x = 0; x < 16; ++x) row += c.inked(x, y) ? '#' : '.';
    rows.push_back(row);
  }
  return rows;
}

// No entry shows a key: the tray acts on none, and no global shortcut does what an entry does.
TEST(TrayMenu, ElevenEntriesInOrderWithLabelsIconsAndNoKeyHints) {
  English en;
  const auto menu = build_tray_menu();
  struct Want {
    const char* id;
    const char* label;
    const char* accelerator;
    std::vector<std::uint8_t> icon;
  };
  const Want want[] = {
      {"new_todo", "New Task", "", tray_icons::icon_plus().png()},
      {"open", "Open Tesmo", "", tray_icons::icon_window().png()},
      {nullptr, "", "", {}},
      {"app_settings", "App Settings…", "", tray_icons::icon_gear().png()},
      {"start_rest_space", "Start Full-Screen Rest", "", {}},
      {nullptr, "", "", {}},
      {"diagnostics", "Run Diagnostics", "", tray_icons::icon_diagnostics().png()},
      {"check_update", "Version & Licenses", "", tray_icons::icon_update().png()},
      {"about", "About Tesmo", "", tray_icons::icon_info().png()},
      {nullptr, "", "", {}},
      {"quit", "Quit Tesmo", "", tray_icons::icon_quit().png()},
  };
  ASSERT_EQ(menu.size(), std::size(want));
  for (std::size_t i = 0; i < menu.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(menu[i].separator, want[i].id == nullptr);
    EXPECT_EQ(menu[i].id, want[i].id ? want[i].id : "");
    EXPECT_EQ(menu[i].label, want[i].label);
    EXPECT_EQ(menu[i].accelerator, want[i].accelerator);
    EXPECT_EQ(menu[i].icon_png, want[i].icon) << "each entry keeps its own icon";
  }
  i18n::set_current(i18n::Lang::Chinese);
  const auto chinese = build_tray_menu();
  EXPECT_EQ(chinese[0].label, "新建待办");
  EXPECT_EQ(chinese[10].label, "退出 Tesmo");
  for (const TrayMenuItem& entry : chinese) EXPECT_EQ(entry.accelerator, "") << entry.id;
}

TEST(TrayMenuIcons, DrawnPixelForPixelInOneInk) {
  EXPECT_EQ(picture(tray_icons::icon_plus()), (std::vector<std::string>{
      "................", "................", "................", ".......##.......",
      ".......##.......", ".......##.......", ".......##.......", "...##########...",
      "...##########...", ".......##.......", ".......##.......", ".......##.......",
      ".......##.......", "................", "................", "................"}));
  EXPECT_EQ(picture(tray_icons::icon_window()), (std::vector<std::string>{
      "................", "................", "................", "..############..",
      "..#.#.#......#..", "..#..........#..", "..############..", "..#..........#..",
      "..#..........#..", "..#..........#..", "..#..........#..", "..#..........#..",
      "..############..", "................", "................", "................"}));
  EXPECT_EQ(picture(tray_icons::icon_diagnostics()), (std::vector<std::string>{
      "................", "................", "................", "................",
      ".......#........", "......#.........", "......#.#.......", ".....#..#.......",
      ".####.......###.", ".........#.#....", ".........#......", "..........#.....",
      "................", "................", "................", "................"}));
  // The rings follow the distance rule; every inked pixel has the one ink colour.
  for (const Canvas& c : {tray_icons::icon_gear(), tray_icons::icon_update(), tray_icons::icon_info(),
                          tray_icons::icon_quit(), tray_icons::icon_plus()}) {
    ASSERT_EQ(c.rgba().size(), 1024u);
    for (std::size_t i = 0; i < 1024; i += 4) {
      const bool inked = c.rgba()[i + 3] != 0;
      if (inked) {
        EXPECT_EQ((std::array<std::uint8_t, 4>{c.rgba()[i], c.rgba()[i + 1], c.rgba()[i + 2], c.rgba()[i + 3]}),
                  tray_icons::kInk);
      } else {
        EXPECT_EQ(c.rgba()[i] | c.rgba()[i + 1] | c.rgba()[i + 2], 0);
      }
    }
  }
  Canvas ring;
  ring.circle(7.5f, 5.5f);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const float d = std::sqrt((x - 7.5f) * (x - 7.5f) + (y - 7.5f) * (y - 7.5f));
      EXPECT_EQ(ring.inked(x, y), std::fabs(d - 5.5f) <= 0.65f) << x << "," << y;
    }
  }
  const Canvas info = tray_icons::icon_info();
  EXPECT_TRUE(info.inked(7, 4) && info.inked(8, 4) && info.inked(7, 11) && !info.inked(7, 6));
  const Canvas quit = tray_icons::icon_quit();
  EXPECT_TRUE(quit.inked(7, 2) && quit.inked(8, 7));
  const Canvas update = tray_icons::icon_update();
  EXPECT_TRUE(update.inked(11, 2) && update.inked(13, 5) && update.inked(9, 5));
  const Canvas gear = tray_icons::icon_gear();
  EXPECT_TRUE(gear.inked(7, 1) && gear.inked(8, 14) && gear.inked(1, 7) && gear.inked(14, 8) && gear.inked(7, 10));
}

class TrayIconHandlers : public ::testing::Test {
 protected:
  TrayIconHandlers() : platform(fakes.platform()), context{platform, &panel, [] { return false; }} {}
  void SetUp() override {
    actions.start_rest_space = [this] { calls.push_back("rest"); };
    actions.quit = [this] { calls.push_back("quit"); };
    ASSERT_TRUE(build_tray_icon(context, &state, actions).has_value());
  }
  std::optional<std::string> main_section() {
    auto spec = fakes.windows.spec("main");
    if (!spec) return std::nullopt;
    return spec->url;
  }

  English en;
  fake::FakePlatform fakes;
  Platform platform;
  PanelState panel;
  ShellWindowContext context;
  tesmo_test::TempDir dir;
  SharedState state{dir.path() / "tesmo.sqlite3", fakes.clocks, fakes.console};
  TrayMenuActions actions;
  std::vector<std::string> calls;
};

TEST_F(TrayIconHandlers, BuildingGivesTheIdleImageTooltipMenuAndControls) {
  EXPECT_TRUE(fakes.tray.exists());
  EXPECT_EQ(fakes.tray.tooltip(), "Tesmo · Tasks & Focus");
  EXPECT_EQ(fakes.tray.icon(), tray_icons::idle_image_png());
  EXPECT_EQ(fakes.tray.menu().size(), 11u);
  EXPECT_EQ(fakes.tray.log.lines().front(), "build tesmo");
  ASSERT_NE(state.tray_controls, nullptr);
  EXPECT_EQ(state.tray_controls->icon_state.load(), 1);
  ASSERT_TRUE(state.build_tray_menu);
  ASSERT_TRUE(state.take_tray_redraw);
  // The redraw taken under the lock runs once it is released.
  std::function<void()> redraw = state.take_tray_redraw(**state.core->lock());
  redraw();
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.tray.tooltip(), "Tesmo · Tasks & Focus");
  EXPECT_EQ(fakes.tray.title(), "");
  EXPECT_EQ(fakes.tray.log.lines().back(), "set_title ");

  fake::FakePlatform failing;
  failing.tray.fail_with("no item");
  Platform p = failing.platform();
  ShellWindowContext ctx{p, &panel, [] { return false; }};
  auto built = build_tray_icon(ctx, &state, {});
  ASSERT_FALSE(built.has_value());
  EXPECT_EQ(built.error(), "no item");
}

TEST_F(TrayIconHandlers, MenuItemsOpenTheirSectionsOrRunTheirActions) {
  const std::pair<const char*, const char*> sections[] = {
      {"open", "tasks"},
      {"app_settings", "settings%3Ageneral"},
      {"diagnostics", "settings%3Astorage"},
      {"check_update", "settings%3Aabout"},
      {"about", "settings%3Aabout"},
  };
  for (const auto& [id, section] : sections) {
    (void)fakes.windows.close("main");
    fakes.tray.click_menu(id);
    ASSERT_TRUE(main_section().has_value()) << id;
    EXPECT_NE(main_section()->find(std::string("section=") + section), std::string::npos) << id << " " << *main_section();
  }
  fakes.tray.click_menu("start_rest_space");
  fakes.tray.click_menu("quit");
  fakes.tray.click_menu("nothing_like_this");
  EXPECT_EQ(calls, (std::vector<std::string>{"rest", "quit"}));
}

TEST_F(TrayIconHandlers, LeftClickTogglesThePanelAtTheIconRectangle) {
  fakes.tray.click_icon(1000, 0, 24, 24);
  ASSERT_TRUE(fakes.windows.exists("panel"));
  EXPECT_EQ(fakes.windows.is_visible("panel").value_or(false), true);
  auto anchor = panel.anchor->lock();
  ASSERT_TRUE(anchor.has_value());
  EXPECT_EQ(**anchor, (ScreenRect{1000, 0, 24, 24}));
  anchor->unlock();
  fakes.tray.click_icon(1000, 0, 24, 24);
  EXPECT_EQ(fakes.windows.is_visible("panel").value_or(true), false);
}

TEST_F(TrayIconHandlers, NewTaskFocusesTheFieldAtOnceOrAfterThePanelPageLoaded) {
  fakes.tray.click_menu("new_todo");
  EXPECT_TRUE(fakes.windows.exists("panel"));
  fakes.main_thread.advance(kNewTodoFocusDelay - std::chrono::milliseconds(1));
  EXPECT_TRUE(fakes.events.names().empty()) << "a new panel is asked only once its page had time to load";
  fakes.main_thread.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(fakes.events.names(), (std::vector<std::string>{"tesmo://focus-new-todo"}));
  EXPECT_EQ(kNewTodoFocusDelay, std::chrono::milliseconds(650));

  fakes.events.clear();
  fakes.tray.click_menu("new_todo");
  EXPECT_EQ(fakes.events.events(), (std::vector<fake::EmittedEvent>{{"", "tesmo://focus-new-todo", "null"}}))
      << "an existing panel is asked at once";
  EXPECT_EQ(fakes.main_thread.delayed(), 0u);

  // With the loop gone there is nothing to wait on: a new panel is asked at once.
  fakes.events.clear();
  ASSERT_TRUE(fakes.windows.close("panel").has_value());
  fakes.main_thread.close();
  fakes.tray.click_menu("new_todo");
  EXPECT_EQ(fakes.events.names(), (std::vector<std::string>{"tesmo://focus-new-todo"}));
}

CommandReply ok(std::string json) { return CommandReply(std::move(json)); }
CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

class TrayCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(h.fakes.tray.build("tesmo", tray_icons::idle_image_png(), "", {}).has_value());
    h.state().tray_controls = std::make_shared<TrayControls>();
  }
  std::optional<std::string> stored(std::string_view key) {
    return h.with_core([&](AppCore& core) -> std::optional<std::string> {
      auto db = core.ensure_open();
      if (!db) return std::nullopt;
      auto value = (*db)->get_metadata(key);
      if (!value || !*value) return std::nullopt;
      return **value;
    });
  }
  English en;
  tesmo_test::TempDir dir;
  fake::CommandHarness h{dir.path()};
};

TEST_F(TrayCommands, DisplayModeAndShowTimerStayInStep) {
  EXPECT_EQ(h.call("set_tray_display_mode", R"({"mode":"data"})"), ok(R"("data")"));
  h.fakes.main_thread.run_pending();
  EXPECT_EQ(stored("tray_display_mode"), "data");
  EXPECT_EQ(stored("tray_show_timer"), "1");
  EXPECT_EQ(h.fakes.tray.title(), " Tesmo") << "the tray was redrawn in the new mode";
  EXPECT_EQ(h.fakes.events.names(), (std::vector<std::string>{"tesmo://state-changed"}));

  EXPECT_EQ(h.call("set_tray_show_timer", R"({"enabled":false})"), ok("false"));
  h.fakes.main_thread.run_pending();
  EXPECT_EQ(stored("tray_show_timer"), "0");
  EXPECT_EQ(stored("tray_display_mode"), "icon");
  h.with_core([](AppCore& core) {
    EXPECT_EQ(core.tray_display_mode, "icon");
    EXPECT_FALSE(core.tray_show_timer);
  });
  EXPECT_EQ(h.fakes.tray.title(), "");

  EXPECT_EQ(h.call("set_tray_display_mode", R"({"mode":"icon"})"), ok(R"("icon")"));
  EXPECT_EQ(stored("tray_show_timer"), "0");
  EXPECT_EQ(h.call("set_tray_show_timer", R"({"enabled":true})"), ok("true"));
  EXPECT_EQ(stored("tray_display_mode"), "both");

  EXPECT_EQ(h.call("set_tray_show_current_app", R"({"enabled":true})"), ok("true"));
  EXPECT_EQ(stored("tray_show_current_app"), "1");
  h.with_core([](AppCore& core) { EXPECT_TRUE(core.tray_show_current_app); });
  EXPECT_EQ(h.call("set_tray_show_current_app", R"({"enabled":false})"), ok("false"));
  EXPECT_EQ(stored("tray_show_current_app"), "0");
}

TEST_F(TrayCommands, AModeOutsideTheThreeExactTextsIsRefusedAndNothingIsWritten) {
  for (const char* mode : {"Data", "BOTH", "", " icon", "text"}) {
    EXPECT_EQ(h.call("set_tray_display_mode", std::string(R"({"mode":")") + mode + "\"}"),
              err("invalid:tray_display_mode"))
        << mode;
  }
  EXPECT_EQ(stored("tray_display_mode"), std::nullopt);
  EXPECT_TRUE(h.fakes.events.names().empty());
}

TEST_F(TrayCommands, SnapshotCarriesFocusTitleSettingsAndSeams) {
  TrayRenderSnapshot snap = h.with_core([this](AppCore& core) {
    core.tray_attention = 2;
    core.tray_show_current_app = true;
    core.screen_tracker.live_sample = screen_activity::LiveSample{.app_id = "org.editor", .app_name = "  Editor "};
    testing::hold_rest_break(core, h.fakes.clocks, true);
    core.pomodoro.target_sec = 1500;
    core.pomodoro.elapsed_sec = 1600;
    core.pomodoro.round_index = 3;
    core.pomodoro.phase = pomodoro::PomodoroPhase::Work;
    core.pomodoro.status = pomodoro::PomodoroStatus::Paused;
    return core.tray_snapshot();
  });
  EXPECT_FALSE(snap.focus.has_value());
  EXPECT_EQ(snap.current_app_name, "  Editor ");
  EXPECT_TRUE(snap.rest_active);
  EXPECT_EQ(snap.attention, 2);
  EXPECT_EQ(snap.pomodoro_remaining_sec, 0) << "never below zero";
  EXPECT_EQ(snap.pomodoro_round, 3u);
  EXPECT_EQ(snap.pomodoro_status, TrayPomodoroStatus::paused);

  for (auto live : {screen_activity::LiveSample{.app_id = "a", .app_name = " \t "},
                    screen_activity::LiveSample{.app_id = "a", .app_name = "Editor", .idle_sec = 180, .is_afk = true}}) {
    snap = h.with_core([&](AppCore& core) {
      core.screen_tracker.live_sample = live;
      return core.tray_snapshot();
    });
    EXPECT_FALSE(snap.current_app_name.has_value()) << "blank or idle samples are not shown";
  }

  // A running stopwatch focus on a task: its title is read from the store.
  snap = h.with_core([this](AppCore& core) {
    core.screen_tracker.live_sample.reset();
    core.pomodoro = pomodoro::PomodoroRuntime{};
    testing::hold_rest_break(core, h.fakes.clocks, false);
    auto db = core.ensure_open();
    EXPECT_TRUE(db.has_value());
    const auto now = tesmo_core::time::Timestamp::create(1'700'000'000).value();
    auto project = (*db)->ensure_default_project(now);
    EXPECT_TRUE(project.has_value());
    tesmo_core::NewTask task;
    task.title = "Write the quarterly report";
    task.project_id = project->id;
    task.created_at = now;
    auto created = (*db)->create_task_with_tags(task, {});
    EXPECT_TRUE(created.has_value());
    auto started = core.focus_timer.start(**db, *created, core.sample_timer_clock(),
                                          tesmo_core::time::Timestamp::create(1'700'000'100).value());
    EXPECT_TRUE(started.has_value());
    return core.tray_snapshot();
  });
  ASSERT_TRUE(snap.focus.has_value());
  EXPECT_EQ(snap.focus_task_title, "Write the quarterly report");
  EXPECT_EQ(snap.pomodoro_status, TrayPomodoroStatus::idle);
  EXPECT_EQ(snap.pomodoro_remaining_sec, 1500);
  EXPECT_EQ(render_tray_presentation(snap).tooltip, "Tesmo · Write the qu… 00:00 · Pomodoro Complete");
}

}  // namespace
}  // namespace tesmo
