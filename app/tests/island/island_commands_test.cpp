// The island's settings and requests through the command harness: clamping, what is saved and when a failed save
// fails the command, and what the requests hand to the main thread.
#include "island/island_commands.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "fake/command_harness.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using fake::CommandHarness;
using Names = std::vector<std::string>;

struct IslandHarness {
  island::IslandController controller;
  island::IslandSyncPtr sync;
  std::unique_ptr<ShellWindowContext> windows;
  PanelState panel;
  CommandHarness h;

  explicit IslandHarness(const std::filesystem::path& dir)
      : h(dir, [this](CommandRegistry& registry, Platform& ports) {
          windows = std::make_unique<ShellWindowContext>(ShellWindowContext{ports, &panel, {}});
          sync = std::make_shared<island::IslandSync>(ports, controller);
          register_island_commands(registry, controller, *windows, sync);
        }) {}

  std::optional<std::string> stored(const std::string& key) {
    return h.with_core([&](AppCore& core) -> std::optional<std::string> {
      auto db = core.ensure_open();
      if (!db) return std::nullopt;
      auto value = (*db)->get_metadata(key);
      return value ? *value : std::nullopt;
    });
  }
  Names events() { return h.fakes.events.names(); }
};

CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

// A data folder that cannot be made: its parent is a file.
std::filesystem::path unopenable(const tesmo_test::TempDir& tmp) {
  std::ofstream(tmp / "file") << "x";
  return tmp.path() / "file" / "data";
}

TEST(IslandCommands, BoundsAreClampedAndKeptForTheWindow) {
  tesmo_test::TempDir tmp;
  IslandHarness s(tmp.path());
  struct Case {
    const char* args;
    island::IslandHitBox box;
  };
  const Case cases[] = {
      {R"({"width":100,"height":500,"expanded":true})", {140, 336, true}},
      {R"({"width":436.5,"height":30,"expanded":false})", {436, 30, false}},
      {R"({"width":200.25,"height":27,"expanded":false})", {200.25, 28, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(s.h.call("island_set_bounds", c.args), CommandReply("null")) << c.args;
    EXPECT_EQ(s.controller.current_hit_box(), c.box) << c.args;
  }
  EXPECT_EQ(s.h.call("island_set_bounds", R"({"width":"wide","height":30,"expanded":false})"),
            err("invalid args `width` for command `island_set_bounds`: expected a number"));
  EXPECT_TRUE(s.events().empty());
}

TEST(IslandCommands, TheMaterialAndTheSwitchChangeAtOnceAndAreSavedWhenTheStoreCanTakeThem) {
  tesmo_test::TempDir tmp;
  {
    IslandHarness s(tmp.path());
    EXPECT_EQ(s.h.call("island_set_material", R"({"mode":"Glass"})"), err("invalid:island_material"));
    EXPECT_EQ(s.controller.current_material(), "obsidian");
    EXPECT_EQ(s.h.call("island_set_material", R"({"mode":"glass"})"), CommandReply(R"("glass")"));
    EXPECT_EQ(s.controller.current_material(), "glass");
    EXPECT_EQ(s.stored("island_material"), "glass");
    EXPECT_TRUE(s.events().empty());

    EXPECT_EQ(s.h.call("island_set_enabled", R"({"enabled":false})"), CommandReply("false"));
    EXPECT_FALSE(s.controller.enabled->load());
    EXPECT_EQ(s.stored("island_enabled"), "0");
    EXPECT_FALSE(s.h.with_core([](AppCore& core) { return core.island_enabled; }));
    EXPECT_EQ(s.events(), Names{"tesmo://state-changed"});
  }
  // With a store that cannot be opened both still answer and the island changes; nothing is saved.
  IslandHarness closed(unopenable(tmp));
  EXPECT_EQ(closed.h.call("island_set_material", R"({"mode":"glass"})"), CommandReply(R"("glass")"));
  EXPECT_EQ(closed.controller.current_material(), "glass");
  EXPECT_EQ(closed.h.call("island_set_enabled", R"({"enabled":false})"), CommandReply("false"));
  EXPECT_FALSE(closed.controller.enabled->load());
}

TEST(IslandCommands, TheAppearanceAndThePromptsFailWhenTheyCannotBeSavedAndKeepTheCache) {
  tesmo_test::TempDir tmp;
  {
    IslandHarness s(tmp.path());
    EXPECT_EQ(s.h.call("set_island_appearance", R"({"mode":"glass"})"), err("invalid:island_appearance"));
    EXPECT_EQ(s.h.call("set_island_appearance", R"({"mode":"system"})"), CommandReply(R"("system")"));
    EXPECT_EQ(s.stored("island_appearance"), "system");
    EXPECT_EQ(s.h.call("set_island_hover_preview", R"({"enabled":false})"), CommandReply("false"));
    EXPECT_EQ(s.stored("island_hover_preview"), "0");
    EXPECT_EQ(s.h.call("set_island_completion_prompt", R"({"enabled":true})"), CommandReply("true"));
    EXPECT_EQ(s.stored("island_completion_prompt"), "1");
    s.h.with_core([](AppCore& core) {
      EXPECT_EQ(core.island_appearance, "system");
      EXPECT_FALSE(core.island_hover_preview);
      EXPECT_TRUE(core.island_completion_prompt);
    });
    EXPECT_EQ(s.events(), (Names{"tesmo://state-changed", "tesmo://state-changed", "tesmo://state-changed"}));
  }
  IslandHarness closed(unopenable(tmp));
  EXPECT_EQ(closed.h.call("set_island_hover_preview", R"({"enabled":false})"), err("storage_unavailable"));
  EXPECT_EQ(closed.h.call("set_island_appearance", R"({"mode":"system"})"), err("storage_unavailable"));
  closed.h.with_core([](AppCore& core) {
    EXPECT_TRUE(core.island_hover_preview);
    EXPECT_EQ(core.island_appearance, "obsidian");
  });
  EXPECT_TRUE(closed.events().empty());
}

TEST(IslandCommands, TheClipboardToggleIsSentEvenWithoutTheWindowAndThePanelOpensOnTheMainThread) {
  tesmo_test::TempDir tmp;
  IslandHarness s(tmp.path());
  EXPECT_EQ(s.h.call("open_island_clipboard"), CommandReply("null"));
  EXPECT_EQ(s.events(), Names{"tesmo://toggle-island-clipboard"});
  EXPECT_EQ(s.h.call("island_open_panel"), CommandReply("null"));
  EXPECT_TRUE(s.h.fakes.windows.exists("panel"));
}

}  // namespace
}  // namespace tesmo
