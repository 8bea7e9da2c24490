// The island's window and passes over fake screens and a recording window: what its creation sets up, that an
// unchanged pass does nothing at all, the geometry sent on change only, the pointer entering and leaving, the
// menu-bar strip, a press outside an expanded island, hiding under another full-screen window, during a break
// and while switched off; the geometry command, the commands' passes and the watcher's beats.
#include "island/island_sync.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "fake/command_harness.hpp"
#include "fake/fake_platform.hpp"
#include "island/island_commands.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::island {
namespace {

using Lines = std::vector<std::string>;

// One 1440 × 900 screen with a 25-point panel: the island floats centred at 720 with its top edge at
// min(875, 868) − 6 = 862.
struct IslandFixture : ::testing::Test {
  fake::FakePlatform fakes;
  Platform platform = fakes.platform();
  IslandController controller;
  IslandSyncPtr sync = std::make_shared<IslandSync>(platform, controller);

  void build() {
    ASSERT_TRUE(sync->build_window(nullptr));
    fakes.island_window.log.clear();
    fakes.events.clear();
  }
  Lines log() {
    Lines lines = fakes.island_window.log.lines();
    fakes.island_window.log.clear();
    return lines;
  }
  std::vector<fake::EmittedEvent> events() {
    auto out = fakes.events.events();
    fakes.events.clear();
    return out;
  }
  static fake::EmittedEvent pointer(bool inside, bool yielding) {
    return {"island", "tesmo://island-pointer",
            std::string(R"({"inside":)") + (inside ? "true" : "false") + R"(,"menuBarYielding":)" +
                (yielding ? "true" : "false") + "}"};
  }
};

TEST_F(IslandFixture, TheWindowIsBuiltHiddenThenPlacedShownAndLettingThePointerThrough) {
  ASSERT_TRUE(sync->build_window(nullptr));
  auto spec = fakes.windows.spec("island");
  ASSERT_TRUE(spec);
  EXPECT_EQ(spec->url, "index.html?view=island");
  EXPECT_EQ(spec->title, "Tesmo Island");
  EXPECT_EQ(spec->width, 220);
  EXPECT_EQ(spec->height, 34);
  EXPECT_FALSE(spec->visible);
  EXPECT_FALSE(spec->decorated);
  EXPECT_TRUE(spec->transparent);
  EXPECT_TRUE(spec->always_on_top);
  EXPECT_TRUE(spec->skip_taskbar);
  // The first content size floats: 144 wide, as tall as the strip; the margins 8 and 2.
  EXPECT_EQ(controller.current_hit_box(), (IslandHitBox{144, 34, false}));
  EXPECT_EQ(log(), (Lines{"configure", "frame 640,826 160x36", "backdrop page 160x34+2 tint 0.22", "ignore", "show"}));
  auto last = controller.last_geometry->lock();
  ASSERT_TRUE(last && **last);
  EXPECT_TRUE((***last).visible);
  EXPECT_EQ((***last).screen_width, 1440);
  EXPECT_TRUE(events().empty()) << "the page asks for its geometry itself";
}

TEST_F(IslandFixture, TheStoredSwitchAndMaterialAreTakenWhenTheWindowIsBuilt) {
  tesmo_test::TempDir dir;
  fake::CommandHarness h(dir.path());
  h.with_core([](AppCore& core) {
    ASSERT_TRUE((*core.ensure_open())->set_metadata("island_material", "glass"));
    core.island_enabled = false;
  });
  IslandSync built(h.ports(), controller);
  ASSERT_TRUE(built.build_window(&h.state()));
  EXPECT_EQ(controller.current_material(), "glass");
  EXPECT_FALSE(controller.enabled->load());
  EXPECT_EQ(h.fakes.island_window.log.lines(),
            (Lines{"configure", "frame 640,826 160x36", "backdrop translucent 160x34+2 tint 0.22", "ignore"}))
      << "switched off: never shown";
}

TEST_F(IslandFixture, AnUnchangedPassDoesNothingAndAChangedScreenSendsItsGeometryOnce) {
  build();
  for (int i = 0; i < 3; ++i) sync->pass(false);
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(events().empty());

  fakes.screens.set_screens({fake::FakeScreens::screen(1, 0, 0, 1920, 1080, 30)}, 0);
  sync->pass(false);
  sync->pass(false);
  EXPECT_EQ(log(), Lines{"frame 880,1006 160x36"});
  auto sent = events();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].window, "island");
  EXPECT_EQ(sent[0].name, "tesmo://island-geometry");
  EXPECT_EQ(nlohmann::json::parse(sent[0].payload_json)["screenWidth"], 1920);
}

TEST_F(IslandFixture, ThePointerEnteringAndLeavingTogglesThePointerAndTellsThePageOnce) {
  build();
  fakes.screens.move_pointer(720, 850);
  sync->pass(false);
  sync->pass(false);
  EXPECT_EQ(log(), Lines{"take"});
  EXPECT_EQ(events(), std::vector{pointer(true, false)});

  // Along the strip beside it: yielding, and nothing more while the pointer moves along it.
  fakes.screens.move_pointer(100, 862);
  sync->pass(false);
  fakes.screens.move_pointer(1300, 840);
  sync->pass(false);
  EXPECT_EQ(log(), Lines{"ignore"});
  EXPECT_EQ(events(), std::vector{pointer(false, true)});

  fakes.screens.move_pointer(100, 100);
  sync->pass(false);
  EXPECT_TRUE(log().empty());
  EXPECT_EQ(events(), std::vector{pointer(false, false)});
}

TEST_F(IslandFixture, ThePointerComingInOverTheIslandRunsAPassAtOnceWithTheLastBreakState) {
  build();
  // While the window lets the pointer through, the island's own area (144 × 34 hanging from 862) still hears it.
  EXPECT_EQ(fakes.island_window.pointer_area(), (ScreenFrame{648, 828, 144, 34}));
  const int sent = fakes.island_window.pointer_area_changes();
  sync->pass(false);
  EXPECT_EQ(fakes.island_window.pointer_area_changes(), sent) << "an unchanged area is not sent again";

  // The pointer comes in: the pass runs before any beat of the watcher.
  fakes.screens.move_pointer(720, 850);
  ASSERT_TRUE(fakes.island_window.enter());
  ASSERT_TRUE(fakes.main_thread.run_one());
  EXPECT_EQ(log(), Lines{"take"});
  EXPECT_EQ(events(), std::vector{pointer(true, false)});

  // A taller hit box moves the area with it.
  if (auto box = controller.hit_box->lock()) **box = IslandHitBox{300, 80, false};
  sync->pass(false);
  EXPECT_EQ(fakes.island_window.pointer_area(), (ScreenFrame{570, 782, 300, 80}));

  // During a break the island is hidden; a crossing then keeps it hidden (the pass it runs knows of the break).
  sync->pass(true);
  log();
  events();
  ASSERT_TRUE(fakes.island_window.enter());
  ASSERT_TRUE(fakes.main_thread.run_one());
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(IslandFixture, APressOutsideAnExpandedIslandAsksItToCollapseOnce) {
  build();
  if (auto box = controller.hit_box->lock()) **box = IslandHitBox{300, 200, true};
  sync->pass(false);
  events();
  fakes.screens.move_pointer(100, 100);
  fakes.screens.set_buttons(true);
  sync->pass(false);
  sync->pass(false);  // held: no more
  const fake::EmittedEvent dismiss{"island", "tesmo://island-dismiss", "null"};
  EXPECT_EQ(events(), std::vector{dismiss});
  fakes.screens.set_buttons(false);
  sync->pass(false);
  fakes.screens.move_pointer(720, 800);
  sync->pass(false);
  events();
  fakes.screens.set_buttons(true);
  sync->pass(false);
  EXPECT_TRUE(events().empty()) << "a press inside";
}

TEST_F(IslandFixture, TheIslandHidesUnderAnotherFullScreenWindowDuringABreakAndWhileOff) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool rest_running;
    std::function<void()> undo;
  };
  const Case cases[] = {
      {"another client full screen", [&] { fakes.rest_presentation.set_other_options(kPresentationFullScreen); },
       false, [&] { fakes.rest_presentation.set_other_options(0); }},
      {"a break runs", [] {}, true, [] {}},
      {"switched off", [&] { controller.enabled->store(false); }, false, [&] { controller.enabled->store(true); }},
  };
  build();
  for (const Case& c : cases) {
    fakes.screens.move_pointer(720, 850);
    sync->pass(false);
    log();
    events();
    c.arrange();
    sync->pass(c.rest_running);
    sync->pass(c.rest_running);
    EXPECT_EQ(log(), (Lines{"hide", "ignore"})) << c.name;
    auto sent = events();
    ASSERT_EQ(sent.size(), 2u) << c.name;
    EXPECT_EQ(nlohmann::json::parse(sent[0].payload_json)["visible"], false) << c.name;
    EXPECT_EQ(sent[1], pointer(false, false)) << c.name;
    c.undo();
    sync->pass(false);
    EXPECT_EQ(log(), (Lines{"show", "take"})) << c.name;
  }
}

TEST_F(IslandFixture, NoPassRunsOffTheMainThreadOrWithoutTheWindow) {
  sync->pass(false);  // not built
  EXPECT_TRUE(log().empty());
  build();
  fakes.screens.set_screens({fake::FakeScreens::screen(1, 0, 0, 1920, 1080, 30)}, 0);
  std::thread([&] { sync->pass(false); }).join();
  EXPECT_TRUE(log().empty());
  EXPECT_TRUE(sync->post_pass(false));
  EXPECT_EQ(fakes.main_thread.run_pending(), 1u);
  EXPECT_EQ(log(), Lines{"frame 880,1006 160x36"});
}

struct IslandCommandHarness {
  IslandController controller;
  IslandSyncPtr sync;
  PanelState panel;
  std::unique_ptr<ShellWindowContext> windows;
  fake::CommandHarness h;

  explicit IslandCommandHarness(const std::filesystem::path& dir)
      : h(dir, [this](CommandRegistry& registry, Platform& ports) {
          sync = std::make_shared<IslandSync>(ports, controller);
          windows = std::make_unique<ShellWindowContext>(ShellWindowContext{ports, &panel, {}});
          register_island_commands(registry, controller, *windows, sync);
        }) {}
  nlohmann::json geometry() {
    auto reply = h.call("island_get_geometry");
    if (!reply) throw std::runtime_error(reply.error());
    return nlohmann::json::parse(*reply);
  }
};

TEST(IslandGeometryCommand, AnswersTheScreensGeometryHiddenWhileOffAndTheFallbackWithoutScreens) {
  tesmo_test::TempDir dir;
  IslandCommandHarness s(dir.path());
  // Every member, in the order the page reads them.
  EXPECT_EQ(s.h.call("island_get_geometry"),
            CommandReply(R"({"visible":true,"hasNotch":false,"placement":"floating","notchWidth":0.0,"notchHeight":34.0,)"
            R"("canvasWidth":460.0,"canvasHeight":360.0,"maxWingWidth":120.0,"screenWidth":1440.0,)"
            R"("systemAppearance":"dark","reduceTransparency":false,"reduceMotion":false,"increaseContrast":false,)"
            R"("materialMode":"obsidian","nativeGlassAvailable":false})"));
  ASSERT_TRUE(s.h.call("island_set_enabled", R"({"enabled":false})"));
  auto g = s.geometry();
  EXPECT_EQ(g["visible"], false);
  EXPECT_EQ(g["screenWidth"], 1440);

  ASSERT_TRUE(s.h.call("island_set_material", R"({"mode":"glass"})"));
  s.h.fakes.screens.set_screens({}, std::nullopt);
  g = s.geometry();
  EXPECT_EQ(g["screenWidth"], 1440);
  EXPECT_EQ(g["visible"], false);
  EXPECT_EQ(g["materialMode"], "glass");
  // The answer is no pass: nothing was sent to the page.
  for (const auto& name : s.h.fakes.events.names()) EXPECT_NE(name, "tesmo://island-geometry");
}

TEST(IslandGeometryCommand, FailsWithTheShellsTextWhenTheLoopIsGone) {
  tesmo_test::TempDir dir;
  IslandCommandHarness s(dir.path());
  s.h.fakes.main_thread.close();
  auto reply = s.h.call("island_get_geometry");
  ASSERT_FALSE(reply);
  EXPECT_FALSE(reply.error().empty());
}

TEST(IslandCommandPasses, BoundsMaterialAndTheSwitchRunAPassThatPlacesTheWindow) {
  tesmo_test::TempDir dir;
  IslandCommandHarness s(dir.path());
  ASSERT_TRUE(s.sync->build_window(nullptr));
  auto& window = s.h.fakes.island_window;
  window.log.clear();
  // 300 × 80, taller than the strip: margins 16 and 14.
  ASSERT_TRUE(s.h.call("island_set_bounds", R"({"width":300,"height":80,"expanded":false})"));
  EXPECT_EQ(window.log.lines(), (Lines{"frame 554,768 332x94", "backdrop page 332x80+14 tint 0.22"}));
  window.log.clear();
  ASSERT_TRUE(s.h.call("island_set_material", R"({"mode":"glass"})"));
  EXPECT_EQ(window.log.lines(), Lines{"backdrop translucent 332x80+14 tint 0.22"});
  window.log.clear();
  ASSERT_TRUE(s.h.call("island_set_enabled", R"({"enabled":false})"));
  EXPECT_EQ(window.log.lines(), Lines{"hide"});
  window.log.clear();
  ASSERT_TRUE(s.h.call("island_set_enabled", R"({"enabled":true})"));
  EXPECT_EQ(window.log.lines(), Lines{"show"});
}

TEST_F(IslandFixture, TheWatcherPostsNothingWhileOffAndCountsABusyLockAsNoBreak) {
  tesmo_test::TempDir dir;
  fake::CommandHarness h(dir.path());
  WatcherContext context{sync, h.state().core, std::make_shared<std::atomic<bool>>(false), {}, {}, {}};
  EXPECT_FALSE(watcher_beat(context, false));
  EXPECT_EQ(fakes.main_thread.pending(), 0u);
  {
    auto held = h.state().core->lock();  // the lock is busy
    ASSERT_TRUE(held);
    EXPECT_FALSE(rest_running(h.state(), false));
    EXPECT_TRUE(watcher_beat(context, true));
  }
  EXPECT_EQ(fakes.main_thread.pending(), 1u);
}

TEST_F(IslandFixture, TheWatcherSleeps110NearTheIsland40AndSwitchedOff250PostingOnlyWhileOn) {
  std::vector<std::chrono::milliseconds> periods;
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  WatcherContext context{sync, nullptr, shutdown, [&](std::chrono::milliseconds period) {
                           periods.push_back(period);
                           switch (periods.size()) {
                             case 1:
                               controller.pointer_inside->store(true);
                               break;
                             case 2:
                               controller.pointer_inside->store(false);
                               if (auto box = controller.hit_box->lock()) (**box).expanded = true;
                               break;
                             case 3:
                               controller.enabled->store(false);
                               break;
                             case 5:
                               shutdown->store(true);
                               break;
                           }
                         },
                         {},
                         {}};
  run_watcher(context);
  using std::chrono::milliseconds;
  EXPECT_EQ(periods, (std::vector{milliseconds(110), milliseconds(40), milliseconds(40), milliseconds(250),
                                  milliseconds(250)}));
  // Posted after the first three sleeps (the switch was on before each); none once it was off.
  EXPECT_EQ(fakes.main_thread.pending(), 3u);
}

// With the screens' activity: the watcher beats at its period while something happens and, once a whole round
// went by without any, waits instead of beating; activity ends the wait with a beat at once, and the quiet beat
// comes without any.
TEST_F(IslandFixture, TheWatcherWaitsForActivityOnceARoundPassedWithoutAny) {
  std::vector<std::string> steps;
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  auto activity = std::make_shared<WakeSignal>();
  fakes.screens.on_activity([activity] { activity->notify(); });
  WatcherContext context{sync, nullptr, shutdown,
                         [&](std::chrono::milliseconds period) {
                           steps.push_back("sleep " + std::to_string(period.count()));
                           if (steps.size() == 1) fakes.screens.move_pointer(700, 880);  // during the first sleep
                         },
                         activity,
                         {}};
  int waits = 0;
  context.wait = [&](std::uint64_t) {
    steps.push_back("wait, " + std::to_string(fakes.main_thread.pending()) + " posted");
    switch (++waits) {
      case 1:
        fakes.screens.set_buttons(true);  // the press ends the wait
        break;
      case 2:
        break;  // the quiet beat: no activity
      default:
        shutdown->store(true);
    }
  };
  run_watcher(context);
  EXPECT_EQ(steps, (std::vector<std::string>{"sleep 110", "sleep 110", "wait, 2 posted", "sleep 110",
                                             "wait, 4 posted", "wait, 5 posted"}));
  EXPECT_EQ(fakes.main_thread.pending(), 5u);
}

}  // namespace
}  // namespace tesmo::island
