#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tesmo::linux_platform {

// A command's result can reach the page as a script instead of as the message's reply: WebKit hashes every
// string of a reply value to share it (1.6 ms of the main thread for a 2 MB snapshot), a script's text it only
// copies. The script is one call of the bridge's settle function with a literal argument, which JavaScriptCore
// reads without compiling: `__TESMO_IPC__.__settle({"i":<call>,"t":'<json>'})`. The page parses the text as
// before. Inside the single-quoted literal a backslash, a single quote and the line breaks JSON allows between
// its tokens are written as escapes, so the string holds exactly `json` and nothing in it can end the literal:
// whatever the result holds, the script means this one call and nothing else.
std::string reply_script(std::uint64_t call, std::string_view json);

// The page's call number as the host accepts it: a whole number from 1 to 2^53 - 1 (every such number is exact
// in a double, so the number the script names is the one the page made). Anything else is no call number.
std::optional<std::uint64_t> call_number(double number);

}  // namespace tesmo::linux_platform
