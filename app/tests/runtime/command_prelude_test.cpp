// The prelude of the command bodies: which failure answers when several steps would fail, and that a refusal
// before the open leaves the store closed.
#include "runtime/command_prelude.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "fake/command_harness.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using fake::CommandHarness;

constexpr std::int64_t kNow = 1'750'000'000;  // the fake wall clock's start

CommandReply err(std::string text) { return CommandReply(std::unexpected(std::move(text))); }

// Two probe bodies: "at_now" runs open_core_at_now with a check that answers `refusal`, "open" runs open_core.
struct Probe {
  std::optional<std::string> refusal;
  bool checked = false;

  CommandHarness::Registration commands() {
    return [this](CommandRegistry& r) {
      r.add("at_now", [this](CommandContext& ctx) -> CommandResult {
        auto opened = open_core_at_now(ctx, [this]() -> std::expected<void, std::string> {
          checked = true;
          if (refusal) return std::unexpected(*refusal);
          return {};
        });
        if (!opened) return std::unexpected(opened.error());
        if (!ctx.state->core->held_by_current_thread()) return std::unexpected("lock not held");
        return opened->now.seconds();
      });
      r.add("open", [](CommandContext& ctx) -> CommandResult {
        auto opened = open_core(ctx);
        if (!opened) return std::unexpected(opened.error());
        return "open";
      });
    };
  }
};

void poison(CommandHarness& h) {
  try {
    h.with_core([](AppCore&) -> int { throw std::runtime_error("holder failed"); });
  } catch (const std::runtime_error&) {
  }
}

TEST(CommandPrelude, StepsAnswerInOrderLockClockCheckOpen) {
  struct Case {
    const char* what;
    bool poisoned;
    std::int64_t wall;
    bool openable;
    std::optional<std::string> refusal;
    CommandReply reply;
    bool checked;
  };
  const Case cases[] = {
      {"a poisoned lock before everything", true, -1, false, "invalid:probe", err("storage_unavailable"), false},
      {"the clock before the check", false, -1, false, "invalid:probe", err("system_clock_invalid"), false},
      {"the check before the open", false, kNow, false, "invalid:probe", err("invalid:probe"), true},
      {"the open last", false, kNow, false, std::nullopt, err("storage_unavailable"), true},
      {"all pass", false, kNow + 5, true, std::nullopt, CommandReply(std::to_string(kNow + 5)), true},
  };
  for (const Case& c : cases) {
    tesmo_test::TempDir dir;
    const std::filesystem::path blocker = dir.path() / "blocker";
    std::ofstream(blocker) << "x";
    Probe probe{c.refusal};
    CommandHarness h(c.openable ? dir.path() : blocker / "data", probe.commands());
    h.fakes.clocks.set_wall(c.wall);
    if (c.poisoned) poison(h);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(h.call("at_now"), c.reply) << c.what;
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(probe.checked, c.checked) << c.what;
  }
}

TEST(CommandPrelude, ARefusalBeforeTheOpenLeavesTheStoreClosed) {
  tesmo_test::TempDir dir;
  Probe probe{"invalid:probe"};
  CommandHarness h(dir.path(), probe.commands());
  EXPECT_EQ(h.call("at_now"), err("invalid:probe"));
  h.with_core([](AppCore& core) { EXPECT_FALSE(core.store.has_value()); });
  probe.refusal.reset();
  EXPECT_EQ(h.call("at_now"), CommandReply(std::to_string(kNow)));
  h.with_core([](AppCore& core) { EXPECT_TRUE(core.store.has_value()); });
}

TEST(CommandPrelude, OpenCoreReadsNoClockAndNeedsState) {
  tesmo_test::TempDir dir;
  Probe probe;
  CommandHarness h(dir.path(), probe.commands());
  EXPECT_EQ(h.call("open"), CommandReply(R"("open")"));
  // With the store open, a clock that cannot be read stops only the body that reads it.
  h.fakes.clocks.set_wall(-1);
  EXPECT_EQ(h.call("at_now"), err("system_clock_invalid"));
  EXPECT_EQ(h.call("open"), CommandReply(R"("open")"));

  // A context without state (a dispatcher tested alone) answers as an unusable lock would.
  fake::FakePlatform fakes;
  Platform platform = fakes.platform();
  const CommandArgs args("open", nlohmann::json::object());
  CommandContext ctx{args, nullptr, platform, "main"};
  auto opened = open_core(ctx);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error(), "storage_unavailable");
}

}  // namespace
}  // namespace tesmo
