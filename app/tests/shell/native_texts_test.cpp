// What the program says of its own (the translation table, the tray menu, the reminder bodies), in both
// languages, names what it does on this desktop: the tray, the task bar, an autostart entry, this computer, the
// Super key. A word of the Mac desktop left in one of them is a false statement here.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "i18n/i18n.hpp"
#include "rest/wellness_gentle.hpp"
#include "shell/tray/tray_menu.hpp"

namespace tesmo {
namespace {

// The Mac words, and their Chinese renderings (菜单栏 the menu bar, 程序坞 the Dock).
const std::regex kMacWords(R"(\bMac\b|macOS|LaunchAgent|DMG|Dock\b|[Mm]enu [Bb]ar|⌘|⌥|⌃|菜单栏|程序坞)");

bool names_mac(const std::string& text) { return std::regex_search(text, kMacWords); }

struct RestoreChinese {
  ~RestoreChinese() { i18n::set_current(i18n::Lang::Chinese); }
};

TEST(NativeTexts, TheScanFindsTheMacWords) {
  for (const char* text : {"Use the menu bar icon.", "this Mac", "macOS Screen Activity", "Hide Dock Icon", "⌘⇧V",
                           "请使用菜单栏图标打开。", "Writes a LaunchAgent"}) {
    EXPECT_TRUE(names_mac(text)) << text;
  }
  for (const char* text : {"Use the tray icon.", "Macintosh HD", "Activity Docking", "Super+Shift+V", "托盘"}) {
    EXPECT_FALSE(names_mac(text)) << text;
  }
}

TEST(NativeTexts, NoTranslationTableEntryNamesTheMacDesktop) {
  const auto entries = i18n::table_entries();
  ASSERT_GT(entries.size(), 60u);
  for (const auto& [english, chinese] : entries) {
    EXPECT_FALSE(names_mac(std::string(english))) << english;
    EXPECT_FALSE(names_mac(std::string(chinese))) << english << " → " << chinese;
  }
}

TEST(NativeTexts, TheTrayMenuAndTooltipNameNoMacWordInBothLanguages) {
  RestoreChinese restore;
  for (const i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
    i18n::set_current(lang);
    for (const TrayMenuItem& entry : build_tray_menu()) {
      SCOPED_TRACE(entry.id);
      EXPECT_FALSE(names_mac(entry.label)) << entry.label;
      EXPECT_FALSE(names_mac(entry.accelerator)) << entry.accelerator;
    }
    EXPECT_FALSE(names_mac(i18n::tr(lang == i18n::Lang::English, kTrayTooltip)));
  }
}

TEST(NativeTexts, TaskReminderBodiesPointAtTheTray) {
  RestoreChinese restore;
  EXPECT_EQ(wellness::due_body("Report"), "\u201cReport\u201d is due. Open Tasks from the Tesmo tray icon.");
  for (const i18n::Lang lang : {i18n::Lang::English, i18n::Lang::Chinese}) {
    i18n::set_current(lang);
    const std::string stalled = i18n::tr_current_params(wellness::kStalledTemplate, {{"title", "Report"}});
    EXPECT_FALSE(names_mac(stalled)) << stalled;
    EXPECT_NE(stalled.find("Report"), std::string::npos) << stalled;
  }
  EXPECT_FALSE(names_mac(wellness::stalled_body("Report")));
}

}  // namespace
}  // namespace tesmo
