// The onboarding and start-at-login commands through the headless harness.
#include "data/readiness_commands.hpp"

#include <gtest/gtest.h>

#include "fake/command_harness.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using nlohmann::ordered_json;

struct Readiness {
  tesmo_test::TempDir dir;
  fake::CommandHarness h{dir.path(), [](CommandRegistry& r) { register_readiness_commands(r); }};

  ordered_json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + ": " + reply.error());
    return ordered_json::parse(*reply);
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    return reply ? "unexpected success: " + *reply : reply.error();
  }
  tesmo_core::store::Store& store() {
    return *h.with_core([](AppCore& core) { return *core.ensure_open(); });
  }
  std::optional<std::string> stored(const char* key) {
    auto value = store().get_metadata(key);
    return value ? *value : std::nullopt;
  }
  void poison() {
    try {
      h.with_core([](AppCore&) -> int { throw std::runtime_error("holder failed"); });
    } catch (const std::runtime_error&) {
    }
  }
};

TEST(ReadinessCommands, ANewDatabaseIsNotOnboardedAndTheRecordHasItsKeysInOrder) {
  Readiness r;
  ordered_json reply = r.ok("get_product_readiness");
  EXPECT_EQ(reply.dump(), R"({"onboardingCompleted":false,"onboardingStep":0,"language":"system",)"
                          R"("launchAtLogin":false,"appVersion":"0.1.2","schemaVersion":8})");
  EXPECT_TRUE(r.h.fakes.events.names().empty());
}

TEST(ReadinessCommands, TheGuideStepIsClampedAndCompletionAndResetWriteBothKeys) {
  Readiness r;
  EXPECT_EQ(r.ok("set_onboarding_step", R"({"step":2})")["onboardingStep"], 2);
  EXPECT_EQ(r.stored("app_onboarding_step"), "2");
  EXPECT_EQ(r.ok("set_onboarding_step", R"({"step":7})")["onboardingStep"], 3);
  EXPECT_EQ(r.stored("app_onboarding_step"), "3");
  EXPECT_NE(r.error("set_onboarding_step", R"({"step":-1})"), "unexpected success");
  EXPECT_EQ(r.stored("app_onboarding_step"), "3");

  ordered_json done = r.ok("complete_onboarding");
  EXPECT_EQ(done["onboardingCompleted"], true);
  EXPECT_EQ(done["onboardingStep"], 0);
  EXPECT_EQ(r.stored("app_onboarding_completed"), "1");

  ordered_json reset = r.ok("reset_onboarding");
  EXPECT_EQ(reset["onboardingCompleted"], false);
  EXPECT_EQ(reset["onboardingStep"], 0);
  EXPECT_EQ(r.stored("app_onboarding_completed"), "0");
  EXPECT_EQ(r.stored("app_onboarding_step"), "0");
  EXPECT_TRUE(r.h.fakes.events.names().empty());
}

TEST(ReadinessCommands, StoredValuesAreReadStrictly) {
  struct Case {
    const char* step;
    const char* completed;
    const char* language;
    std::uint32_t step_read;
    bool completed_read;
    const char* language_read;
  };
  const Case cases[] = {
      {"12", "1", "zh", 3, true, "zh"},       {"+2", "true", "en", 2, false, "en"},
      {"-1", "0", "zh-CN", 0, false, "system"}, {"", "", "EN", 0, false, "system"},
      {"x", "1 ", "system", 0, false, "system"}, {"4294967296", "1", "", 0, true, "system"},
  };
  for (const Case& c : cases) {
    Readiness r;
    ASSERT_TRUE(r.store().set_metadata_entries(
        {{"app_onboarding_step", c.step}, {"app_onboarding_completed", c.completed}, {"app_language", c.language}}));
    ordered_json reply = r.ok("get_product_readiness");
    EXPECT_EQ(reply["onboardingStep"], c.step_read) << c.step;
    EXPECT_EQ(reply["onboardingCompleted"], c.completed_read) << c.completed;
    EXPECT_EQ(reply["language"], c.language_read) << c.language;
  }
}

TEST(ReadinessCommands, StartAtLoginSwitchesTheItemFirstAndReportsIt) {
  Readiness r;
  EXPECT_EQ(r.ok("set_launch_at_login", R"({"enabled":true})")["launchAtLogin"], true);
  EXPECT_TRUE(r.h.fakes.login_item.enabled());
  EXPECT_EQ(r.ok("get_product_readiness")["launchAtLogin"], true);
  EXPECT_EQ(r.ok("set_launch_at_login", R"({"enabled":false})")["launchAtLogin"], false);

  // The item's own error is the answer, before the lock.
  r.h.fakes.login_item.fail_with("home_unavailable");
  EXPECT_EQ(r.error("set_launch_at_login", R"({"enabled":true})"), "home_unavailable");
  r.h.fakes.login_item.fail_with(std::nullopt);

  // As written: the item is already switched when the lock then fails.
  r.poison();
  EXPECT_EQ(r.error("set_launch_at_login", R"({"enabled":true})"), "storage_unavailable");
  EXPECT_TRUE(r.h.fakes.login_item.enabled());
  EXPECT_EQ(r.error("get_product_readiness"), "storage_unavailable");
  EXPECT_EQ(r.error("complete_onboarding"), "storage_unavailable");
}

}  // namespace
}  // namespace tesmo
