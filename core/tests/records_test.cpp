#include "tesmo_core/records.hpp"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace tesmo_core {
namespace {

template <class E>
void expect_invalid(const Result<E>& result, std::string_view noun, std::string_view input) {
  ASSERT_FALSE(result.has_value()) << "accepted '" << input << "'";
  EXPECT_EQ(result.error().kind(), Error::Invalid);
  EXPECT_EQ(result.error().noun(), noun) << input;
}

TEST(TaskStatus, ParsesExactTextsAndRoundTrips) {
  const std::vector<std::pair<std::string_view, TaskStatus::Value>> valid = {
      {"pending", TaskStatus::Pending},
      {"in_progress", TaskStatus::InProgress},
      {"completed", TaskStatus::Completed},
      {"cancelled", TaskStatus::Cancelled},
  };
  int expected_value = 0;
  for (const auto& [text, value] : valid) {
    auto parsed = TaskStatus::parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->value(), value);
    EXPECT_EQ(static_cast<int>(parsed->value()), expected_value++);
    EXPECT_EQ(parsed->text(), text);
  }
  for (std::string_view bad : {" pending", "pending ", "Pending", "in-progress", "IN_PROGRESS", "", "canceled"}) {
    expect_invalid(TaskStatus::parse(bad), "task status", bad);
  }
}

TEST(PauseReason, ParsesExactTextsWithValuesAndNames) {
  struct Case {
    std::string_view text;
    int value;
    std::string_view name;
  };
  const std::vector<Case> valid = {{"user", 0, "User"},
                                   {"sleep", 1, "Sleep"},
                                   {"clock_anomaly", 2, "ClockAnomaly"},
                                   {"crash_recovery", 3, "CrashRecovery"},
                                   {"app_quit", 4, "AppQuit"}};
  for (const auto& c : valid) {
    auto parsed = PauseReason::parse(c.text);
    ASSERT_TRUE(parsed.has_value()) << c.text;
    EXPECT_EQ(static_cast<int>(parsed->value()), c.value);
    EXPECT_EQ(parsed->text(), c.text);
    EXPECT_EQ(parsed->name(), c.name);
  }
  for (std::string_view bad : {"User", "crash-recovery", "quit", "", "sleep\n"}) {
    expect_invalid(PauseReason::parse(bad), "pause reason", bad);
  }
}

TEST(ActiveFocusStatus, ParsesExactTexts) {
  EXPECT_EQ(ActiveFocusStatus::parse("running")->value(), ActiveFocusStatus::Running);
  EXPECT_EQ(ActiveFocusStatus::parse("paused")->value(), ActiveFocusStatus::Paused);
  EXPECT_EQ(ActiveFocusStatus(ActiveFocusStatus::Paused).text(), "paused");
  for (std::string_view bad : {"Running", "pause", "", " paused"}) {
    expect_invalid(ActiveFocusStatus::parse(bad), "active focus status", bad);
  }
}

TEST(Category, TextAndStoredIntegerForms) {
  const std::vector<std::tuple<std::string_view, Category::Value, std::int64_t>> valid = {
      {"focus", Category::Focus, 1}, {"neutral", Category::Neutral, 0}, {"distraction", Category::Distraction, -1}};
  for (const auto& [text, value, stored] : valid) {
    auto parsed = Category::parse(text);
    ASSERT_TRUE(parsed.has_value()) << text;
    EXPECT_EQ(parsed->value(), value);
    EXPECT_EQ(parsed->stored(), stored);
    EXPECT_EQ(parsed->text(), text);
    EXPECT_EQ(Category::from_stored(stored)->value(), value);
  }
  for (std::string_view bad : {"Focus", "FOCUS", "", "productive"}) {
    expect_invalid(Category::parse(bad), "activity category", bad);
  }
  expect_invalid(Category::from_stored(2), "activity category", "2");
  expect_invalid(Category::from_stored(-2), "activity category", "-2");
}

TEST(ActivityCategory, TextAndStoredIntegerForms) {
  const std::vector<std::string_view> texts = {"work",     "development",   "design", "learning", "communication",
                                               "browsing", "entertainment", "system", "other"};
  for (std::int64_t stored = 0; stored < static_cast<std::int64_t>(texts.size()); ++stored) {
    auto parsed = ActivityCategory::parse(texts[stored]);
    ASSERT_TRUE(parsed.has_value()) << texts[stored];
    EXPECT_EQ(parsed->stored(), stored);
    EXPECT_EQ(ActivityCategory::from_stored(stored)->text(), texts[stored]);
  }
  EXPECT_EQ(ActivityCategory::parse("other")->value(), ActivityCategory::Other);
  for (std::string_view bad : {"", "Work", "others", "dev"}) {
    expect_invalid(ActivityCategory::parse(bad), "activity category", bad);
  }
  expect_invalid(ActivityCategory::from_stored(9), "activity category", "9");
  expect_invalid(ActivityCategory::from_stored(-1), "activity category", "-1");
}

TEST(Uuid, GeneratesLowerCaseVersion4Text) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    const std::string text = Uuid::generate_v4().text();
    ASSERT_EQ(text.size(), 36u);
    for (std::size_t j = 0; j < text.size(); ++j) {
      const char c = text[j];
      if (j == 8 || j == 13 || j == 18 || j == 23) {
        EXPECT_EQ(c, '-') << text;
      } else {
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << text;
      }
    }
    EXPECT_EQ(text[14], '4') << text;                          // version 4
    EXPECT_NE(std::string_view("89ab").find(text[19]), std::string_view::npos) << text;  // RFC 4122 variant
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 64u);
  EXPECT_EQ(new_id_text().size(), 36u);
}

TEST(Uuid, ParsesTheHyphenatedFormOnly) {
  const std::string lower = "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e";
  auto parsed = Uuid::parse(lower, "project id");
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(parsed->text(), lower);
  // Upper-case hexadecimal parses and comes back in the stored lower-case form.
  auto upper = Uuid::parse("0B4C9C84-5A44-4F5E-9D1E-3F2A6B7C8D9E", "project id");
  ASSERT_TRUE(upper.has_value());
  EXPECT_EQ(*upper, *parsed);
  EXPECT_EQ(std::hash<Uuid>{}(*upper), std::hash<Uuid>{}(*parsed));
  // The digits are the bytes in order, high half first, and the text is written back the same way.
  auto counting = Uuid::parse("00010203-0405-0607-0809-0A0b0C0d0E0f", "project id");
  ASSERT_TRUE(counting.has_value());
  const std::array<std::uint8_t, 16> expected_bytes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  EXPECT_EQ(counting->bytes(), expected_bytes);
  EXPECT_EQ(counting->text(), "00010203-0405-0607-0809-0a0b0c0d0e0f");
  EXPECT_EQ(Uuid(std::array<std::uint8_t, 16>{0xff, 0xfe, 0xa0, 0x09}).text(), "fffea009-0000-0000-0000-000000000000");

  for (std::string_view bad : {
           "", "0b4c9c845a444f5e9d1e3f2a6b7c8d9e", "{0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e}",
           "urn:uuid:0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e", " 0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e",
           "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9", "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9g",
           "0b4c9c8-45a44-4f5e-9d1e-3f2a6b7c8d9e", "0b4c9c84-5a44-4f5e-9d1e-3f2a6b7c8d9e0"}) {
    expect_invalid(Uuid::parse(bad, "project id"), "project id", bad);
  }
  // Every byte value in every place: a digit place takes exactly the 22 hexadecimal characters, each with its
  // value, and a hyphen place only the hyphen.
  const std::string_view digits = "0123456789abcdefABCDEF";
  for (std::size_t place = 0; place < lower.size(); ++place) {
    const bool hyphen = place == 8 || place == 13 || place == 18 || place == 23;
    const std::size_t byte = (place - (place > 8) - (place > 13) - (place > 18) - (place > 23)) / 2;
    const bool high_half = (place - (place > 8) - (place > 13) - (place > 18) - (place > 23)) % 2 == 0;
    for (int c = 0; c < 256; ++c) {
      std::string text = lower;
      text[place] = static_cast<char>(c);
      auto id = Uuid::parse(text, "task id");
      const std::size_t digit = digits.find(static_cast<char>(c));
      const bool accepted = hyphen ? c == '-' : digit != std::string_view::npos;
      ASSERT_EQ(id.has_value(), accepted) << place << " " << c;
      if (!accepted || hyphen) continue;
      const std::uint8_t value = static_cast<std::uint8_t>(digit < 16 ? digit : digit - 6);
      const std::uint8_t was = parsed->bytes()[byte];
      const std::uint8_t expected = high_half ? static_cast<std::uint8_t>(value << 4 | (was & 0x0f))
                                              : static_cast<std::uint8_t>((was & 0xf0) | value);
      EXPECT_EQ(id->bytes()[byte], expected) << place << " " << c;
    }
  }
  // The text view need not be NUL-terminated.
  const std::string longer = lower + "ff";
  EXPECT_TRUE(Uuid::parse(std::string_view(longer).substr(0, 36), "task id").has_value());
  EXPECT_EQ(Uuid().text(), "00000000-0000-0000-0000-000000000000");
}

}  // namespace
}  // namespace tesmo_core
