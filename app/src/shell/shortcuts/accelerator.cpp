#include "shell/shortcuts/accelerator.hpp"

#include <array>
#include <cctype>
#include <utility>
#include <vector>

namespace tesmo {

namespace {

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::optional<std::uint8_t> modifier_of(const std::string& up) {
  if (up == "SHIFT") return kModShift;
  if (up == "CONTROL" || up == "CTRL") return kModControl;
  if (up == "ALT" || up == "OPTION") return kModAlt;
  if (up == "SUPER" || up == "CMD" || up == "COMMAND" || up == "CMDORCTRL" || up == "CMDORCONTROL" ||
      up == "COMMANDORCTRL" || up == "COMMANDORCONTROL") {
    return kModSuper;
  }
  return std::nullopt;
}

// Named keys other than letters, digits and function keys: the `code` name, then its short forms.
struct NamedKey {
  const char* code;
  std::array<const char*, 3> aliases;
};

constexpr NamedKey kNamedKeys[] = {
    {"Space", {" ", nullptr, nullptr}},
    {"Enter", {"Return", nullptr, nullptr}},
    {"Tab", {nullptr, nullptr, nullptr}},
    {"Escape", {"Esc", nullptr, nullptr}},
    {"Backspace", {nullptr, nullptr, nullptr}},
    {"Delete", {"Del", nullptr, nullptr}},
    {"Insert", {"Ins", nullptr, nullptr}},
    {"Home", {nullptr, nullptr, nullptr}},
    {"End", {nullptr, nullptr, nullptr}},
    {"PageUp", {nullptr, nullptr, nullptr}},
    {"PageDown", {nullptr, nullptr, nullptr}},
    {"ArrowUp", {"Up", nullptr, nullptr}},
    {"ArrowDown", {"Down", nullptr, nullptr}},
    {"ArrowLeft", {"Left", nullptr, nullptr}},
    {"ArrowRight", {"Right", nullptr, nullptr}},
    {"Minus", {"-", nullptr, nullptr}},
    {"Equal", {"=", nullptr, nullptr}},
    {"BracketLeft", {"[", nullptr, nullptr}},
    {"BracketRight", {"]", nullptr, nullptr}},
    {"Backslash", {"\\", nullptr, nullptr}},
    {"Semicolon", {";", nullptr, nullptr}},
    {"Quote", {"'", nullptr, nullptr}},
    {"Backquote", {"`", nullptr, nullptr}},
    {"Comma", {",", nullptr, nullptr}},
    {"Period", {".", nullptr, nullptr}},
    {"Slash", {"/", nullptr, nullptr}},
    {"CapsLock", {nullptr, nullptr, nullptr}},
    {"NumLock", {nullptr, nullptr, nullptr}},
    {"ScrollLock", {nullptr, nullptr, nullptr}},
    {"PrintScreen", {nullptr, nullptr, nullptr}},
    {"Pause", {nullptr, nullptr, nullptr}},
    {"ContextMenu", {nullptr, nullptr, nullptr}},
    {"NumpadAdd", {"NumAdd", "NumpadPlus", "NumPlus"}},
    {"NumpadSubtract", {"NumSubtract", nullptr, nullptr}},
    {"NumpadMultiply", {"NumMultiply", nullptr, nullptr}},
    {"NumpadDivide", {"NumDivide", nullptr, nullptr}},
    {"NumpadDecimal", {"NumDecimal", nullptr, nullptr}},
    {"NumpadEnter", {"NumEnter", nullptr, nullptr}},
    {"NumpadEqual", {"NumEqual", nullptr, nullptr}},
    {"AudioVolumeUp", {"VolumeUp", nullptr, nullptr}},
    {"AudioVolumeDown", {"VolumeDown", nullptr, nullptr}},
    {"AudioVolumeMute", {"VolumeMute", nullptr, nullptr}},
    {"MediaPlayPause", {nullptr, nullptr, nullptr}},
    {"MediaStop", {nullptr, nullptr, nullptr}},
    {"MediaTrackNext", {nullptr, nullptr, nullptr}},
    {"MediaTrackPrevious", {"MediaTrackPrev", nullptr, nullptr}},
};

// "F1" .. "F35" (the function keys the X keyboard knows); the number, or nothing.
std::optional<int> function_key_number(const std::string& up) {
  if (up.size() < 2 || up.size() > 3 || up[0] != 'F') return std::nullopt;
  int n = 0;
  for (std::size_t i = 1; i < up.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(up[i]))) return std::nullopt;
    n = n * 10 + (up[i] - '0');
  }
  if (up[1] == '0' || n < 1 || n > 35) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::string> key_code_name(std::string_view token) {
  const std::string up = upper(token);
  if (up.size() == 1) {
    const char c = up[0];
    if (c >= 'A' && c <= 'Z') return std::string("Key") + c;
    if (c >= '0' && c <= '9') return std::string("Digit") + c;
  }
  if (up.size() == 4 && up.starts_with("KEY") && up[3] >= 'A' && up[3] <= 'Z') return std::string("Key") + up[3];
  if (up.size() == 6 && up.starts_with("DIGIT") && std::isdigit(static_cast<unsigned char>(up[5]))) {
    return std::string("Digit") + up[5];
  }
  if (up.size() == 7 && up.starts_with("NUMPAD") && std::isdigit(static_cast<unsigned char>(up[6]))) {
    return std::string("Numpad") + up[6];
  }
  if (up.size() == 4 && up.starts_with("NUM") && std::isdigit(static_cast<unsigned char>(up[3]))) {
    return std::string("Numpad") + up[3];
  }
  if (auto n = function_key_number(up)) return "F" + std::to_string(*n);
  for (const auto& key : kNamedKeys) {
    if (up == upper(key.code)) return std::string(key.code);
    for (const char* alias : key.aliases) {
      if (alias != nullptr && up == upper(alias)) return std::string(key.code);
    }
  }
  return std::nullopt;
}

std::expected<Accelerator, std::string> parse_accelerator(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::unexpected(std::string("malformed accelerator: the text is empty"));
  std::vector<std::string_view> tokens;
  if (text.find('+') == std::string_view::npos) {
    tokens.push_back(text);
  } else {
    std::size_t start = 0;
    while (true) {
      const std::size_t plus = text.find('+', start);
      tokens.push_back(trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start)));
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
    for (auto token : tokens) {
      if (token.empty()) return std::unexpected(std::string("malformed accelerator: an empty token"));
    }
  }
  Accelerator parsed;
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    const auto modifier = modifier_of(upper(tokens[i]));
    if (!modifier) {
      return std::unexpected("malformed accelerator: \"" + std::string(tokens[i]) +
                             "\" is not a modifier (only the last token may be a key)");
    }
    parsed.modifiers |= *modifier;
  }
  const auto last = tokens.back();
  if (modifier_of(upper(last))) return std::unexpected(std::string("malformed accelerator: no key after the modifiers"));
  auto code = key_code_name(last);
  if (!code) return std::unexpected("malformed accelerator: unknown key \"" + std::string(last) + "\"");
  parsed.code = std::move(*code);
  return parsed;
}

std::string canonical_accelerator(const Accelerator& accelerator) {
  std::string out;
  if (accelerator.modifiers & kModShift) out += "shift+";
  if (accelerator.modifiers & kModControl) out += "control+";
  if (accelerator.modifiers & kModAlt) out += "alt+";
  if (accelerator.modifiers & kModSuper) out += "super+";
  return out + accelerator.code;
}

std::expected<std::string, std::string> normalize_accelerator(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::string();
  auto parsed = parse_accelerator(text);
  if (!parsed) return std::unexpected(std::string("invalid_shortcut"));
  if ((parsed->modifiers & (kModControl | kModAlt | kModSuper)) == 0) {
    const auto n = function_key_number(upper(parsed->code));
    if (!n || *n > 24) return std::unexpected(std::string("shortcut_requires_modifier"));
  }
  return canonical_accelerator(*parsed);
}

bool same_accelerator(std::string_view a, std::string_view b) {
  auto pa = parse_accelerator(a);
  auto pb = parse_accelerator(b);
  if (!pa || !pb) return !pa && !pb;
  return *pa == *pb;
}

}  // namespace tesmo
