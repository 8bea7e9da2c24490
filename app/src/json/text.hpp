#pragma once
// Small text helpers shared by the shell.

#include <string>
#include <string_view>

namespace tesmo {

// The bytes with every invalid UTF-8 sequence replaced by U+FFFD.
std::string lossy_utf8(std::string_view bytes);
// Removes leading and trailing Unicode white space (UTF-8).
std::string_view trim_unicode_space(std::string_view text);
// ASCII letters lower-cased; other bytes unchanged.
std::string ascii_lower(std::string_view text);

}  // namespace tesmo
