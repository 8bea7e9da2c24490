#include "windows/shell_windows.hpp"

#include <gtest/gtest.h>

#include <future>

#include "fake/fake_platform.hpp"

namespace tesmo {
namespace {

using namespace std::chrono_literals;

TEST(PanelPlacement, Table) {
  struct Case {
    const char* name;
    PanelAnchor anchor;
    double scale;
    std::optional<PixelRect> monitor;
    PanelPlacement expected;
  };
  const PixelRect retina{0, 0, 2880, 1800};
  const PixelRect hd{0, 0, 1920, 1080};
  const Case cases[] = {
      // The 2x example: 700 x 1160 panel centred under a 44 x 48 icon at (1500, 0), 6 px below it.
      {"2x unclamped", {1500, 0, 44, 48, true}, 2.0, std::nullopt, {1172, 54}},
      {"2x in monitor", {1500, 0, 44, 48, true}, 2.0, retina, {1172, 54}},
      {"logical anchor scaled", {750, 0, 22, 24, false}, 2.0, retina, {1172, 54}},
      // Right edge: the panel's right edge stays 8 px inside.
      {"right edge", {1900, 0, 20, 24, true}, 1.0, hd, {1920 - 350 - 8, 30}},
      // Left edge: never left of mx + 8.
      {"left edge", {0, 0, 20, 24, true}, 1.0, hd, {8, 30}},
      // Monitor narrower than the panel plus 16 px: the left edge at mx + 8.
      {"narrow monitor", {100, 0, 20, 20, true}, 1.0, PixelRect{50, 0, 300, 1000}, {58, 26}},
      // Near the bottom: flips above, its bottom 6 px above the anchor's top.
      {"flips above", {800, 1040, 24, 24, true}, 1.0, hd, {800 + 12 - 175, 1040 - 580 - 6}},
      // Flipping above would leave the screen: never above my + 8.
      {"flip clamped to top", {800, 500, 24, 24, true}, 1.0, PixelRect{0, 0, 1920, 600}, {637, 8}},
      // Second monitor to the right and below.
      {"offset monitor", {2000, 1080, 20, 20, true}, 1.0, PixelRect{1920, 1080, 1280, 1024}, {1928, 1106}},
      {"bad scale counts as 1", {100, 0, 20, 20, true}, 0.0, std::nullopt, {100 + 10 - 175, 26}},
      {"odd sizes truncate toward zero", {101, 0, 21, 20, true}, 1.5, std::nullopt, {101 + 10 - 262, 26}},
  };
  for (const auto& c : cases) EXPECT_EQ(place_panel(c.anchor, c.scale, c.monitor), c.expected) << c.name;
}

TEST(MainWindowPage, SectionIsPercentEncodedAsAQueryComponent) {
  EXPECT_EQ(main_window_page(std::nullopt), "index.html?view=main");
  EXPECT_EQ(main_window_page(std::string()), "index.html?view=main");
  EXPECT_EQ(main_window_page(std::string("settings:about")), "index.html?view=main&section=settings%3Aabout");
  EXPECT_EQ(main_window_page(std::string("x&view=island#y z")),
            "index.html?view=main&section=x%26view%3Disland%23y%20z");
}

class ShellWindows : public ::testing::Test {
 protected:
  fake::FakePlatform fakes;
  Platform platform = fakes.platform();
  PanelState panel;
  bool hide_dock = false;
  ShellWindowContext context{platform, &panel, [this] { return hide_dock; }};
};

TEST_F(ShellWindows, OpeningTheMainWindowCreatesItOnceThenShowsAndNavigates) {
  ASSERT_TRUE(open_main_with_section(context, std::string("settings:about")));
  fakes.main_thread.run_pending();
  auto spec = fakes.windows.spec("main");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->url, "index.html?view=main&section=settings%3Aabout");
  EXPECT_EQ(spec->width, 1060);
  EXPECT_EQ(spec->min_width, 840);
  EXPECT_TRUE(fakes.events.names().empty()) << "a new page reads its section from its address";
  EXPECT_EQ(fakes.windows.taskbar_visible(), true);

  // Closing hides it; with the setting on the task-bar entry goes away.
  hide_dock = true;
  fakes.windows.raise_event("main", WindowEvent::close_requested);
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.windows.is_visible("main"), false);
  EXPECT_EQ(fakes.windows.taskbar_visible(), false);

  fakes.windows.log.clear();
  ASSERT_TRUE(open_main_with_section(context, std::string("footprint")));
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.windows.log.lines(), (std::vector<std::string>{"unminimize main", "show main", "focus main",
                                                                 "taskbar true"}));
  ASSERT_EQ(fakes.events.names(), (std::vector<std::string>{"tesmo://navigate-main"}));
  EXPECT_EQ(fakes.events.events()[0].payload_json, "\"footprint\"");

  // No section: shown on whatever page it had, no event.
  ASSERT_TRUE(open_main_with_section(context, std::nullopt));
  EXPECT_EQ(fakes.events.names().size(), 1u);
}

TEST_F(ShellWindows, DockPolicyTable) {
  struct Case {
    bool hide;
    std::optional<bool> main_visible;  // absent: never opened
    bool taskbar;
  };
  const Case cases[] = {{false, std::nullopt, true}, {false, false, true}, {false, true, true},
                        {true, std::nullopt, false}, {true, false, false}, {true, true, true}};
  for (const auto& c : cases) {
    fake::FakePlatform f;
    Platform p = f.platform();
    ShellWindowContext ctx{p, nullptr, {}};
    if (c.main_visible) {
      ASSERT_TRUE(f.windows.create(main_window_spec(std::nullopt)));
      if (!*c.main_visible) {
        ASSERT_TRUE(f.windows.hide("main"));
      }
    }
    apply_dock_policy(ctx, c.hide);  // on the main thread: applied at once
    EXPECT_EQ(f.windows.taskbar_visible(), c.taskbar) << c.hide << " " << c.main_visible.value_or(false);
  }
}

TEST_F(ShellWindows, PanelOpensPlacedTogglesAndRemembersItsAnchor) {
  fakes.windows.set_screen(2.0, ScreenRect{0, 0, 2880, 1800});
  ASSERT_TRUE(toggle_panel(context, PanelAnchor{1500, 0, 44, 48, true}));
  auto spec = fakes.windows.spec("panel");
  ASSERT_TRUE(spec);
  EXPECT_FALSE(spec->visible);
  EXPECT_FALSE(spec->decorated);
  EXPECT_TRUE(spec->always_on_top);
  EXPECT_EQ(spec->url, "index.html?view=panel");
  EXPECT_EQ(fakes.windows.position("panel"), (std::pair<double, double>{1172, 54}));
  EXPECT_EQ(fakes.windows.is_visible("panel"), true);
  EXPECT_TRUE(panel_ready_step(context));

  ASSERT_TRUE(toggle_panel(context, PanelAnchor{1500, 0, 44, 48, true}));
  EXPECT_EQ(fakes.windows.is_visible("panel"), false);
  EXPECT_FALSE(panel_ready_step(context));

  // Without an anchor the last one is used.
  fakes.windows.log.clear();
  EXPECT_EQ(activation_step(context, true), true);
  EXPECT_EQ(fakes.windows.log.lines(), (std::vector<std::string>{"activate", "move panel 1172 54", "unminimize panel",
                                                                 "show panel", "focus panel"}));
  EXPECT_EQ(activation_step(context, false), std::nullopt);
}

TEST(PanelPlacement, WithoutAnchorCentredOnItsMonitor) {
  EXPECT_EQ(place_unanchored_panel(1.0, {0, 0, 1280, 800}), (PanelPlacement{465, 110}));
  EXPECT_EQ(place_unanchored_panel(2.0, {0, 0, 2880, 1800}), (PanelPlacement{1090, 320}));
  EXPECT_EQ(place_unanchored_panel(1.0, {1920, 0, 1280, 1024}), (PanelPlacement{1920 + 465, 222}));
  // A monitor smaller than the panel: its top-left corner 8 px inside.
  EXPECT_EQ(place_unanchored_panel(1.0, {100, 50, 300, 400}), (PanelPlacement{108, 58}));
  EXPECT_EQ(place_unanchored_panel(0.0, {0, 0, 1280, 800}), (PanelPlacement{465, 110}));
}

// No anchor ever known: the same place on every showing, also when the shared state is not registered; with
// the monitor unknown the window stays where it is.
TEST_F(ShellWindows, PanelWithoutAnyAnchorIsPlacedByOneRuleEveryTime) {
  fakes.windows.set_screen(1.0, ScreenRect{0, 0, 1280, 800});
  ShellWindowContext unregistered{platform, nullptr, {}};
  ASSERT_TRUE(show_panel_anchored(unregistered, std::nullopt));
  EXPECT_EQ(fakes.windows.position("panel"), (std::pair<double, double>{465, 110}));
  for (int showing = 0; showing < 2; ++showing) {
    fakes.windows.log.clear();
    ASSERT_TRUE(show_panel_anchored(context, std::nullopt));
    EXPECT_EQ(fakes.windows.log.lines(),
              (std::vector<std::string>{"move panel 465 110", "unminimize panel", "show panel", "focus panel"}));
    ASSERT_TRUE(fakes.windows.hide("panel"));
  }
  fakes.windows.set_screen(std::nullopt, std::nullopt);
  fakes.windows.log.clear();
  ASSERT_TRUE(show_panel_anchored(context, std::nullopt));
  EXPECT_EQ(fakes.windows.log.lines(), (std::vector<std::string>{"unminimize panel", "show panel", "focus panel"}));
}

TEST_F(ShellWindows, PanelHidesOnFocusLossUnlessADialogIsOpen) {
  ASSERT_TRUE(show_panel_anchored(context, std::nullopt));
  panel.modal_open->store(true);
  fakes.windows.raise_event("panel", WindowEvent::focus_lost);
  EXPECT_EQ(fakes.windows.is_visible("panel"), true);
  panel.modal_open->store(false);
  fakes.windows.raise_event("panel", WindowEvent::focus_lost);
  EXPECT_EQ(fakes.windows.is_visible("panel"), false);
  ASSERT_TRUE(show_panel_anchored(context, std::nullopt));
  panel.modal_open->store(true);
  fakes.windows.raise_event("panel", WindowEvent::close_requested);
  EXPECT_EQ(fakes.windows.is_visible("panel"), false);
  EXPECT_TRUE(fakes.windows.exists("panel"));
}

TEST_F(ShellWindows, CommandsHandOverAndAnswerAtOnce) {
  CommandRegistry registry;
  register_window_commands(registry, context);
  Dispatcher dispatcher(std::move(registry), nullptr, platform, 1);
  auto call = [&](std::string name, std::string args) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    EXPECT_TRUE(dispatcher.dispatch_command({name, args, "main", [promise](CommandReply r) { promise->set_value(r); }}));
    EXPECT_EQ(future.wait_for(60s), std::future_status::ready);
    return future.get();
  };
  EXPECT_EQ(call("open_main_window", R"({"section":null})").value(), "null");
  EXPECT_FALSE(fakes.windows.exists("main")) << "nothing ran off the main thread";
  fakes.main_thread.run_pending();
  EXPECT_TRUE(fakes.windows.exists("main"));
  EXPECT_EQ(call("toggle_main_window_maximize", "{}").value(), "null");
  EXPECT_EQ(call("start_main_window_drag", "{}").value(), "null");
  EXPECT_EQ(call("hide_panel_window", "{}").value(), "null");
  fakes.main_thread.run_pending();
  auto lines = fakes.windows.log.lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "toggle_maximize main"), lines.end());

  EXPECT_EQ(call("set_panel_modal_open", R"({"open":true})").value(), "null");
  EXPECT_TRUE(panel.modal_open->load());
  EXPECT_FALSE(call("set_panel_modal_open", R"({"open":"yes"})"));

  fakes.main_thread.close();
  EXPECT_EQ(call("hide_panel_window", "{}").error(), main_thread_unavailable_error());
}

}  // namespace
}  // namespace tesmo

#include "runtime/app_core.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

TEST(HideDockIcon, StoresTheSettingAppliesThePolicyAndAnnouncesIt) {
  tesmo_test::TempDir tmp;
  fake::FakePlatform fakes;
  Platform platform = fakes.platform();
  SharedState state(tmp.path() / "tesmo.sqlite3", fakes.clocks, fakes.console);
  PanelState panel;
  ShellWindowContext context{platform, &panel, {}};
  CommandRegistry registry;
  register_window_commands(registry, context);
  Dispatcher dispatcher(std::move(registry), &state, platform, 1);
  auto call = [&](std::string args) {
    auto promise = std::make_shared<std::promise<CommandReply>>();
    auto future = promise->get_future();
    EXPECT_TRUE(dispatcher.dispatch_command({"set_hide_dock_icon", args, "main", [promise](CommandReply r) { promise->set_value(r); }}));
    EXPECT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return future.get();
  };
  EXPECT_EQ(call(R"({"enabled":true})").value(), "true");
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.windows.taskbar_visible(), false) << "no main window: hidden from the task bar";
  EXPECT_EQ(fakes.events.names(), (std::vector<std::string>{"tesmo://state-changed"}));
  {
    auto core = lock_core(state);
    ASSERT_TRUE(core);
    EXPECT_TRUE((*core)->hide_dock_icon);
    EXPECT_EQ(*(*core)->store->get_metadata("hide_dock_icon"), std::optional<std::string>("1"));
  }
  EXPECT_EQ(call(R"({"enabled":false})").value(), "false");
  fakes.main_thread.run_pending();
  EXPECT_EQ(fakes.windows.taskbar_visible(), true);
  EXPECT_FALSE(call(R"({"enabled":"yes"})"));
}

}  // namespace
}  // namespace tesmo
