#include "unicode_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tesmo_core::text {
namespace {

TEST(UnicodeText, TrimsEveryWhiteSpaceScalarAtBothEnds) {
  struct Case {
    std::string input;
    std::string expected;
  };
  const Case cases[] = {
      {"  word  ", "word"},
      {"\t\n\v\f\r word \r\n", "word"},
      {"\u00A0\u3000word\u2003\u205F", "word"},          // no-break, ideographic, em, math spaces
      {"\u0085\u1680\u2028\u2029\u202Fword\u200A", "word"},
      {"\u200Bword\u200B", "\u200Bword\u200B"},            // zero-width space is not white space
      {"in  side", "in  side"},
      {" \u3000 ", ""},
      {"", ""},
      {"\u4E2D\u6587\u3000", "\u4E2D\u6587"},
  };
  for (const auto& c : cases) EXPECT_EQ(trim_white_space(c.input), c.expected) << c.input;
}

TEST(UnicodeText, TrimmingStopsAtMalformedBytes) {
  EXPECT_EQ(trim_white_space(" \xC3 "), "\xC3");
  EXPECT_EQ(trim_white_space(" \xE3\x80 "), "\xE3\x80");  // a cut ideographic space is not white space
  EXPECT_EQ(trim_white_space(std::string("\0 a", 3)), std::string("\0 a", 3));
}

TEST(UnicodeText, CountsScalarValuesAndRefusesMalformedUtf8) {
  EXPECT_EQ(scalar_count("abc"), 3u);
  EXPECT_EQ(scalar_count("\u4E2D\u6587"), 2u);
  EXPECT_EQ(scalar_count("\U0001F600"), 1u);
  EXPECT_EQ(scalar_count(""), 0u);
  EXPECT_EQ(scalar_count("\xC0\xAF"), std::nullopt);          // overlong '/'
  EXPECT_EQ(scalar_count("\xED\xA0\x80"), std::nullopt);      // surrogate
  EXPECT_EQ(scalar_count("\xF4\x90\x80\x80"), std::nullopt);  // above U+10FFFF
  EXPECT_EQ(scalar_count("a\x80"), std::nullopt);
  EXPECT_EQ(scalar_count("\xE4\xB8"), std::nullopt);          // truncated
}

}  // namespace
}  // namespace tesmo_core::text
