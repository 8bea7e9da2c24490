#pragma once
// Unicode helpers for user text: white-space trimming by the Unicode White_Space property and counting of
// scalar values. Text is UTF-8; bytes that do not decode are never treated as white space.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tesmo_core::text {

// True for the code points with the Unicode White_Space property (tab, line feed, the Latin-1, general
// punctuation and ideographic spaces, …).
bool is_white_space(char32_t c);

// The text without Unicode white space at either end. Trimming stops at the first byte sequence that is not
// valid UTF-8, so malformed text is never cut inside a sequence.
std::string_view trim_white_space(std::string_view text);

// The number of Unicode scalar values, or nothing when the text is not valid UTF-8 (overlong forms,
// surrogates and values above U+10FFFF included).
std::optional<std::size_t> scalar_count(std::string_view text);

}  // namespace tesmo_core::text
