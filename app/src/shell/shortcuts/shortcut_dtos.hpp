#pragma once
// Global-shortcut settings as the web application sees them. Every key is always written, in
// declaration order; an absent value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesmo {

// One global shortcut. action: "clipboard", "quick_search" or "quick_capture".
struct ShortcutBindingDto {
  std::string action;
  std::string accelerator;          // the one in force: stored, else the default
  std::string default_accelerator;  // "CmdOrCtrl+Shift+V", "CmdOrCtrl+Shift+F", "CmdOrCtrl+Shift+T"
  bool registered = false;
  std::optional<std::string> error;  // the recorded registration error

  bool operator==(const ShortcutBindingDto&) const = default;
};

struct ShortcutSettingsDto {
  std::vector<ShortcutBindingDto> bindings;

  bool operator==(const ShortcutSettingsDto&) const = default;
};


void to_json(nlohmann::ordered_json& out, const ShortcutBindingDto& binding);
void to_json(nlohmann::ordered_json& out, const ShortcutSettingsDto& settings);

}  // namespace tesmo
