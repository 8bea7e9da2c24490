// The bridge's reply text: all ASCII, and the same JSON value as the reply it was made from.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

#include "linux/ascii_json.hpp"

namespace tesmo::linux_platform {
namespace {

TEST(AsciiJson, WritesEveryOtherCharacterAsAnEscapeAndKeepsTheValue) {
  struct Case {
    std::string json;
    std::string expected;
  };
  const Case cases[] = {
      {R"({"title":"Write","n":1})", R"({"title":"Write","n":1})"},
      {R"({"title":"整理"})", R"({"title":"\u6574\u7406"})"},
      {R"(["café","—","\u00e9"])", R"(["caf\u00e9","\u2014","\u00e9"])"},
      {R"(["🍅 focus"])", R"(["\ud83c\udf45 focus"])"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const std::string ascii = ascii_json(c.json);
    EXPECT_EQ(ascii, c.expected);
    for (char ch : ascii) {
      EXPECT_LT(static_cast<unsigned char>(ch), 0x80) << c.json;
    }
    if (!c.json.empty()) {
      EXPECT_EQ(nlohmann::json::parse(ascii), nlohmann::json::parse(c.json)) << c.json;
    }
  }
}

TEST(AsciiJson, FindsTheFirstOtherCharacterWhereverItStands) {
  // The text is searched several bytes at a time: a character at every place of such a block, in the part after
  // the last whole block, and at either end.
  const std::string plain = R"(["abcdefghijklmnopqrstuvw"])";
  for (std::size_t at = 2; at + 2 < plain.size(); ++at) {
    std::string json = plain;
    json.replace(at, 1, "\xc3\xa9");
    std::string expected = plain;
    expected.replace(at, 1, "\\u00e9");
    EXPECT_EQ(ascii_json(json), expected) << at;
  }
  const std::string long_plain(40, 'a');
  EXPECT_EQ(ascii_json(long_plain), long_plain);
  EXPECT_EQ(ascii_json("\xc3\xa9" + long_plain), "\\u00e9" + long_plain);
  EXPECT_EQ(ascii_json(long_plain + "\xc3\xa9"), long_plain + "\\u00e9");
}

TEST(AsciiJson, MalformedSequencesBecomeTheReplacementCharacterWithoutReadingPastTheEnd) {
  EXPECT_EQ(ascii_json("[\"a\xff\"]"), R"(["a\ufffd"])");
  EXPECT_EQ(ascii_json("[\"\xc3\"]"), R"(["\ufffd"])");             // a lead byte whose continuation is missing
  EXPECT_EQ(ascii_json("\"\xe6\x95"), "\"\\ufffd\\ufffd");           // cut off at the end
  EXPECT_EQ(ascii_json("\"\xc0\xaf\""), R"("\ufffd\ufffd")");        // an overlong form of "/"
  EXPECT_EQ(ascii_json("\"\xed\xa0\x80\""), R"("\ufffd\ufffd\ufffd")");  // an encoded surrogate
}

}  // namespace
}  // namespace tesmo::linux_platform
