#include "i18n/i18n.hpp"

#include <gtest/gtest.h>

#include "fake/fake_environment.hpp"

namespace tesmo::i18n {
namespace {

class I18n : public ::testing::Test {
 protected:
  void TearDown() override { set_current(Lang::Chinese); }
};

TEST_F(I18n, TranslatesExactKeysOnlyAndKeepsLeadingBlanks) {
  EXPECT_EQ(tr(false, "New Task"), "新建待办");
  EXPECT_EQ(tr(true, "New Task"), "New Task");
  EXPECT_EQ(tr(false, " Resting"), " 休息中");
  EXPECT_EQ(tr(false, "Resting"), "Resting");
  EXPECT_EQ(tr(false, "new task"), "new task");
  EXPECT_EQ(tr(false, "Not in the table"), "Not in the table");
  EXPECT_EQ(tr(false, "Native screen activity tracking is not supported on this platform."),
            "当前平台暂不支持原生屏幕活动采集。");
}

TEST_F(I18n, FillsPlaceholdersAfterTranslatingInTheCurrentLanguage) {
  set_current(Lang::Chinese);
  EXPECT_EQ(tr_current_params("Pomodoro round {round}", {{"round", "3"}}), "番茄第 3 轮");
  set_current(Lang::English);
  EXPECT_EQ(tr_current_params("Pomodoro round {round}", {{"round", "3"}}), "Pomodoro round 3");
  // Values go in as they are; a value naming a later placeholder is filled by that later pair.
  EXPECT_EQ(tr_current_params("{a} and {a}", {{"a", "{b}"}, {"b", "x"}}), "x and x");
}

TEST_F(I18n, SettingsResolveExactlyAndOtherwiseFollowTheSystem) {
  fake::FakeEnvironment env;
  EXPECT_EQ(resolve_setting("zh", env), Lang::Chinese);
  EXPECT_EQ(resolve_setting("en", env), Lang::English);
  bool system_chinese = system_is_chinese(env);
  Lang system = system_chinese ? Lang::Chinese : Lang::English;
  EXPECT_EQ(resolve_setting("system", env), system);
  EXPECT_EQ(resolve_setting("ZH", env), system);
  EXPECT_EQ(resolve_setting("", env), system);
}

// The answer and the tags handed to the web views come from one reading of the same sources, so a page that
// follows the system speaks the language the native side speaks.
TEST(LanguageProbe, TakesTheFirstOfItsSourcesThatIsSetAndTheWebViewsGetItsTags) {
  using Tags = std::vector<std::string>;
  struct Case {
    std::vector<std::pair<std::string, std::string>> vars;
    bool chinese;
    Tags tags;
  };
  const Case cases[] = {
      {{}, false, {"en-US"}},
      {{{"TESMO_LANG", "ZH_cn"}}, true, {"ZH-cn"}},
      {{{"TESMO_LANG", "zh"}, {"LANGUAGE", "en_US"}, {"LANG", "C.UTF-8"}}, true, {"zh"}},
      {{{"TESMO_LANG", "en"}, {"LANGUAGE", "zh_CN"}, {"LANG", "zh_CN.UTF-8"}}, false, {"en"}},
      {{{"TESMO_LANG", ""}, {"LANG", "zh_CN.UTF-8"}}, false, {"en-US"}},  // set and empty: does not start with zh
      {{{"TESMO_LANG", "zh\xff"}}, true, {"zh"}},
      {{{"TESMO_LANG", "z\xffh"}}, false, {"z"}},
      {{{"LANGUAGE", "zh_CN"}, {"LANG", "C.UTF-8"}}, true, {"zh-CN"}},
      {{{"LANGUAGE", "zh_TW:en_US"}, {"LANG", "en_US.UTF-8"}}, true, {"zh-TW", "en-US"}},
      {{{"LANGUAGE", "en_US:zh_CN"}, {"LANG", "zh_CN.UTF-8"}}, false, {"en-US", "zh-CN"}},
      {{{"LANGUAGE", "zh::zh_CN:zh"}}, true, {"zh", "zh-CN"}},
      {{{"LANGUAGE", ":zh_CN"}, {"LANG", "de_DE.UTF-8"}}, false, {"de-DE"}},  // an empty first entry: not the list
      {{{"LANGUAGE", ""}, {"LC_ALL", "zh_CN.UTF-8"}}, true, {"zh-CN"}},
      {{{"LC_ALL", "C"}, {"LC_MESSAGES", "zh_CN"}}, false, {"en-US"}},
      {{{"LC_MESSAGES", "zh_HK.UTF-8"}, {"LANG", "en_GB"}}, true, {"zh-HK"}},
      {{{"LANG", "zh_SG"}}, true, {"zh-SG"}},
      {{{"LANG", "de_DE"}}, false, {"de-DE"}},
      {{{"LANG", "sr_RS.UTF-8@latin"}}, false, {"sr-RS"}},
      {{{"LANG", "POSIX"}}, false, {"en-US"}},
      {{{"LANG", "C.UTF-8"}}, false, {"en-US"}},
  };
  for (const auto& c : cases) {
    fake::FakeEnvironment env;
    std::string label;
    for (const auto& [k, v] : c.vars) {
      env.set(k, v);
      label += k + "=" + v + " ";
    }
    EXPECT_EQ(detect_system_chinese(env), c.chinese) << label;
    const Tags tags = preferred_languages(env);
    EXPECT_EQ(tags, c.tags) << label;
    ASSERT_FALSE(tags.empty());
    const std::string first = tags.front().substr(0, 2);
    EXPECT_EQ(first == "zh" || first == "ZH" || first == "Zh" || first == "zH", c.chinese) << label;
  }
}

TEST(LanguageProbe, QuotedListParserTakesTheFirstQuotedItem) {
  EXPECT_EQ(first_quoted_item("(\n    \"zh-Hans-CN\",\n    \"en-CN\"\n)\n"), "zh-Hans-CN");
  EXPECT_EQ(first_quoted_item("(\n    en,\n    \"zh-Hant\"\n)"), "zh-Hant");  // unquoted item before it
  EXPECT_EQ(first_quoted_item("(\n    \"zh-Hans"), "zh-Hans");                // no closing quote
  EXPECT_EQ(first_quoted_item("(\n    en-US\n)"), std::nullopt);
  EXPECT_EQ(first_quoted_item("trailing \""), std::nullopt);
  EXPECT_EQ(first_quoted_item("\"\""), std::string());
}

}  // namespace
}  // namespace tesmo::i18n
