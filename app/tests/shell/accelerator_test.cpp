// The accelerator grammar: canonical forms, aliases, refusals, and comparison across spellings.
#include <gtest/gtest.h>

#include "shell/shortcuts/accelerator.hpp"

namespace tesmo {
namespace {

TEST(Accelerator, NormalizesToTheCanonicalFormOrRefuses) {
  struct Case {
    const char* text;
    const char* canonical;  // null when refused
    const char* error;
  };
  const Case cases[] = {
      {"CmdOrCtrl+Shift+V", "shift+super+KeyV", nullptr},
      {"ctrl+alt+space", "control+alt+Space", nullptr},
      {"  Super + Control + Alt + Shift + keyv ", "shift+control+alt+super+KeyV", nullptr},
      {"COMMANDORCONTROL+1", "super+Digit1", nullptr},
      {"Option+Digit9", "alt+Digit9", nullptr},
      {"Cmd+Esc", "super+Escape", nullptr},
      {"command+Up", "super+ArrowUp", nullptr},
      {"CommandOrCtrl+Return", "super+Enter", nullptr},
      {"Control+/", "control+Slash", nullptr},
      {"ctrl+num5", "control+Numpad5", nullptr},
      {"Ctrl+Ctrl+A", "control+KeyA", nullptr},
      {"F5", "F5", nullptr},
      {"f24", "F24", nullptr},
      {"Shift+F12", "shift+F12", nullptr},
      {"   ", "", nullptr},  // clears the shortcut
      {"", "", nullptr},
      {"F25", nullptr, "shortcut_requires_modifier"},
      {"Shift+A", nullptr, "shortcut_requires_modifier"},
      {"KeyA", nullptr, "shortcut_requires_modifier"},
      {"Ctrl++A", nullptr, "invalid_shortcut"},
      {"Ctrl+A+B", nullptr, "invalid_shortcut"},
      {"Ctrl+", nullptr, "invalid_shortcut"},
      {"Ctrl+Shift", nullptr, "invalid_shortcut"},
      {"Hyper+A", nullptr, "invalid_shortcut"},
      {"Ctrl+F0", nullptr, "invalid_shortcut"},
      {"Ctrl+F36", nullptr, "invalid_shortcut"},
      {"Ctrl+KeyAA", nullptr, "invalid_shortcut"},
      {"Ctrl+é", nullptr, "invalid_shortcut"},
  };
  for (const auto& c : cases) {
    auto result = normalize_accelerator(c.text);
    if (c.canonical != nullptr) {
      ASSERT_TRUE(result.has_value()) << c.text << ": " << result.error();
      EXPECT_EQ(*result, c.canonical) << c.text;
    } else {
      ASSERT_FALSE(result.has_value()) << c.text << " gave " << *result;
      EXPECT_EQ(result.error(), c.error) << c.text;
    }
  }
}

TEST(Accelerator, ParseErrorsNameWhatIsWrong) {
  EXPECT_EQ(parse_accelerator("Ctrl+Blorp").error(), "malformed accelerator: unknown key \"Blorp\"");
  EXPECT_EQ(parse_accelerator("A+Ctrl").error(),
            "malformed accelerator: \"A\" is not a modifier (only the last token may be a key)");
  EXPECT_EQ(parse_accelerator("Ctrl+ +A").error(), "malformed accelerator: an empty token");
}

TEST(Accelerator, SameAcceleratorComparesParsedKeysNotSpelling) {
  EXPECT_TRUE(same_accelerator("CmdOrCtrl+Shift+V", "shift+super+KeyV"));
  EXPECT_TRUE(same_accelerator("ctrl+a", "Control+KeyA"));
  EXPECT_FALSE(same_accelerator("ctrl+a", "alt+a"));
  EXPECT_FALSE(same_accelerator("ctrl+a", "ctrl+shift+a"));
  // Blank and unparsable texts are absent: equal to each other, different from any present accelerator.
  EXPECT_TRUE(same_accelerator("", "  "));
  EXPECT_TRUE(same_accelerator("", "Ctrl++A"));
  EXPECT_FALSE(same_accelerator("", "F5"));
  EXPECT_FALSE(same_accelerator("Ctrl+A+B", "ctrl+a"));
}

}  // namespace
}  // namespace tesmo
