#include "runtime/settings.hpp"

#include <gtest/gtest.h>

#include <map>

#include "data/product_readiness.hpp"

namespace tesmo {
namespace {

MetadataReader reader(std::map<std::string, std::string, std::less<>> rows) {
  return [rows = std::move(rows)](std::string_view key) -> std::optional<std::string> {
    auto it = rows.find(key);
    if (it == rows.end()) return std::nullopt;
    return it->second;
  };
}

TEST(Settings, AnEmptyTableGivesEveryDefault) { EXPECT_EQ(load_app_settings(reader({})), AppSettings{}); }

TEST(Settings, BooleanRulesAreExact) {
  struct Case {
    const char* value;
    bool unless_false;
    bool only_if_true;
    bool is_one;
  };
  const Case cases[] = {
      {"true", true, true, false}, {"1", true, true, true},     {"false", false, false, false},
      {"0", false, false, false},  {"no", true, false, false},  {"", true, false, false},
      {"TRUE", true, false, false}, {" 1", true, false, false},
  };
  for (const auto& c : cases) {
    std::optional<std::string> v = c.value;
    EXPECT_EQ(setting_true_unless_false(v), c.unless_false) << c.value;
    EXPECT_EQ(setting_true_only_if_true(v), c.only_if_true) << c.value;
    EXPECT_EQ(setting_is_one(v), c.is_one) << c.value;
  }
  EXPECT_TRUE(setting_true_unless_false(std::nullopt));
  EXPECT_FALSE(setting_true_only_if_true(std::nullopt));
}

TEST(Settings, TheTrayModeDefaultFollowsTheTimerSetting) {
  EXPECT_EQ(load_app_settings(reader({{"tray_show_timer", "0"}})).tray_display_mode, "icon");
  EXPECT_EQ(load_app_settings(reader({{"tray_show_timer", "false"}, {"tray_display_mode", "Data"}})).tray_display_mode,
            "icon");
  EXPECT_EQ(load_app_settings(reader({{"tray_show_timer", "0"}, {"tray_display_mode", "data"}})).tray_display_mode,
            "data");
  EXPECT_EQ(load_app_settings(reader({})).tray_display_mode, "both");
}

TEST(Settings, TextSettingsAcceptOnlyTheirListedValues) {
  auto s = load_app_settings(reader({{"island_enabled", "no"},
                                     {"hide_dock_icon", "yes"},
                                     {"accent_color", "Ink"},
                                     {"theme_mode", "dark"},
                                     {"window_opacity", "opaque"},
                                     {"nav_layout", "rail"},
                                     {"notch_mode", "stopwatch"},
                                     {"island_appearance", "system"}}));
  EXPECT_TRUE(s.island_enabled);
  EXPECT_FALSE(s.hide_dock_icon);
  EXPECT_EQ(s.accent_color, "ink");
  EXPECT_EQ(s.theme_mode, "dark");
  EXPECT_EQ(s.window_opacity, "soft");
  EXPECT_EQ(s.nav_layout, "rail");
  EXPECT_EQ(s.notch_mode, "stopwatch");
  EXPECT_EQ(s.island_appearance, "system");
}

TEST(Settings, UnsignedNumbers) {
  EXPECT_EQ(parse_u32_setting("30"), 30u);
  EXPECT_EQ(parse_u32_setting("+30"), 30u);
  EXPECT_EQ(parse_u32_setting("4294967295"), 4294967295u);
  for (const char* bad : {"", "+", "-", "-1", "4294967296", "7 ", "seven", "++1", "1e3", "0x10"}) {
    EXPECT_EQ(parse_u32_setting(bad), std::nullopt) << bad;
  }
}

TEST(ProductReadiness, ReadsItsThreeKeysWithTheirRules) {
  struct Case {
    std::map<std::string, std::string, std::less<>> rows;
    bool completed;
    std::uint32_t step;
    const char* language;
  };
  const Case cases[] = {
      {{}, false, 0, "system"},
      {{{"app_onboarding_completed", "1"}, {"app_onboarding_step", "7"}, {"app_language", "zh"}}, true, 3, "zh"},
      {{{"app_onboarding_completed", "true"}, {"app_onboarding_step", "+2"}, {"app_language", "en"}}, false, 2, "en"},
      {{{"app_onboarding_step", "-1"}, {"app_language", "ZH"}}, false, 0, "system"},
      {{{"app_onboarding_step", "two"}, {"app_language", "zh-Hans"}}, false, 0, "system"},
      {{{"app_onboarding_step", ""}}, false, 0, "system"},
      {{{"app_onboarding_step", "4294967296"}}, false, 0, "system"},
  };
  for (const auto& c : cases) {
    auto dto = product_readiness_from_metadata(reader(c.rows), false);
    EXPECT_EQ(dto.onboarding_completed, c.completed);
    EXPECT_EQ(dto.onboarding_step, c.step);
    EXPECT_EQ(dto.language, c.language);
  }
  auto dto = product_readiness_from_metadata(reader({}), true);
  nlohmann::ordered_json j = dto;
  EXPECT_EQ(j.dump(),
            R"({"onboardingCompleted":false,"onboardingStep":0,"language":"system","launchAtLogin":true,)"
            R"("appVersion":"0.1.2","schemaVersion":8})");
}

}  // namespace
}  // namespace tesmo
