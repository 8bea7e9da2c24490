#pragma once
// The accelerator text of the global shortcuts, as stored and shown: tokens joined by "+", modifiers first
// (SHIFT; CONTROL/CTRL; ALT/OPTION; SUPER/CMD/COMMAND/CMDORCTRL/CMDORCONTROL/COMMANDORCTRL/COMMANDORCONTROL,
// which all mean the Command key, the Super key on Linux), then exactly one key, each compared without regard to
// case. Keys are W3C UI Events `code` names ("KeyV", "Digit1", "F5", "Space", ...) or their short forms ("v", "1",
// "Esc", "Up", ...). The canonical text lists the modifiers present as "shift+", "control+", "alt+", "super+"
// and ends with the key's `code` name: "CmdOrCtrl+Shift+V" is "shift+super+KeyV".

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace tesmo {

enum AcceleratorModifier : std::uint8_t {
  kModShift = 1,
  kModControl = 2,
  kModAlt = 4,
  kModSuper = 8,
};

struct Accelerator {
  std::uint8_t modifiers = 0;  // AcceleratorModifier bits
  std::string code;            // the W3C `code` name, e.g. "KeyV"
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// Parses an accelerator text (white space around the whole text and around each token is ignored). The error is
// the facility's message text: "malformed accelerator: ..." naming what is wrong.
std::expected<Accelerator, std::string> parse_accelerator(std::string_view text);
// The canonical text of a parsed accelerator.
std::string canonical_accelerator(const Accelerator& accelerator);
// The `code` name of a key token (either spelling, any case); nothing for an unknown key.
std::optional<std::string> key_code_name(std::string_view token);

// The text to store: empty for a blank text (the shortcut is cleared), else the canonical text; the error codes
// "invalid_shortcut" (does not parse) and "shortcut_requires_modifier" (no Control, Alt or Command and not F1 to
// F24; Shift alone does not count).
std::expected<std::string, std::string> normalize_accelerator(std::string_view text);

// True when both texts are absent (blank or unparsable) or both parse to the same modifiers and key.
bool same_accelerator(std::string_view a, std::string_view b);

}  // namespace tesmo
