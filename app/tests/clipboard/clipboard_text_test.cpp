// The pure capture rules: previews, links, content hashes and size texts.
#include "clipboard/clipboard_text.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tesmo::clipboard {
namespace {

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out.append(piece);
  return out;
}

TEST(PreviewText, CollapsesWhiteSpaceAndCutsAt240Characters) {
  struct Case {
    std::string text;
    std::string preview;
  };
  const std::vector<Case> cases = {
      {"  hello \n\n\t world  ", "hello world"},
      {"a\u3000b\u00a0c\u2028d", "a b c d"},  // ideographic, no-break and line-separator spaces
      {" \n\t ", "空白文本"},
      {"", "空白文本"},
      {repeat("界", 240), repeat("界", 240)},
      {repeat("界", 241), repeat("界", 240) + "…"},
      // The collapsed space counts as the 240th character.
      {repeat("a", 239) + "   bc", repeat("a", 239) + " …"},
      {repeat("a", 238) + "   bc", repeat("a", 238) + " b…"},
      {repeat("a", 240) + "   b", repeat("a", 240) + "…"},
      {repeat("a", 240) + "   ", repeat("a", 240)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 40));
    EXPECT_EQ(preview_text(c.text), c.preview);
  }
}

TEST(IsLink, NeedsALowerCaseSchemeAndNoWhiteSpace) {
  EXPECT_TRUE(is_link("https://example.org/a?b=c"));
  EXPECT_TRUE(is_link("http://"));
  EXPECT_TRUE(is_link("\n\nhttps://example.org\n\n"));
  EXPECT_FALSE(is_link("https://example.org/a b"));
  EXPECT_FALSE(is_link("HTTPS://example.org"));
  EXPECT_FALSE(is_link("ftp://example.org"));
  EXPECT_FALSE(is_link("see https://example.org"));
  EXPECT_FALSE(is_link("https://example.org/\u3000x"));
}

TEST(HashBytes, IsFnv1aOverTheKindAndTheContent) {
  EXPECT_EQ(hash_bytes("text", std::string_view("abc")), "text:af34d3c584abfa3a:3");
  const std::vector<std::uint8_t> bytes = {'a', 'b', 'c'};
  // The kind is part of the hash, so a text and an image of the same bytes never meet.
  EXPECT_NE(hash_bytes("image", bytes).substr(6), hash_bytes("text", std::string_view("abc")).substr(5));
  EXPECT_EQ(hash_bytes("image", std::vector<std::uint8_t>{}).substr(0, 6), "image:");
  EXPECT_TRUE(hash_bytes("image", std::vector<std::uint8_t>{}).ends_with(":0"));
}

TEST(HumanBytes, RoundsTenthsHalfToEven) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "0 B"},          {1023, "1023 B"},        {1024, "1.0 KB"},       {1280, "1.2 KB"},
      {1536, "1.5 KB"},    {1792, "1.8 KB"},        {1048575, "1024.0 KB"}, {1048576, "1.0 MB"},
      {10485760, "10.0 MB"}, {1310720, "1.2 MB"},
  };
  for (const auto& [n, text] : cases) EXPECT_EQ(human_bytes(n), text) << n;
}

}  // namespace
}  // namespace tesmo::clipboard
