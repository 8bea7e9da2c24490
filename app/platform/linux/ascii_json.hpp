#pragma once
// Reply text for the webview bridge. JavaScriptCore keeps a string of only ASCII characters in one byte per
// character, and any other character makes it two bytes per character for the whole string: a reply with one
// Chinese task title doubles in size on its way into the page and parses more slowly there. Outside its strings
// JSON is ASCII, so writing every other character as a \u escape gives the page the same value from a compact
// string.

#include <string>

namespace tesmo::linux_platform {

// `json` unchanged when it is all ASCII; otherwise a copy with every non-ASCII character as \uXXXX (characters
// beyond the Basic Multilingual Plane as a surrogate pair). A malformed UTF-8 sequence becomes \ufffd.
std::string ascii_json(std::string json);

}  // namespace tesmo::linux_platform
