#include "shell/shortcuts/shortcut_dtos.hpp"

#include "json/json_text.hpp"

namespace tesmo {

void to_json(nlohmann::ordered_json& out, const ShortcutBindingDto& binding) {
  out = nlohmann::ordered_json::object();
  out["action"] = binding.action;
  out["accelerator"] = binding.accelerator;
  out["defaultAccelerator"] = binding.default_accelerator;
  out["registered"] = binding.registered;
  out["error"] = nullable(binding.error);
}

void to_json(nlohmann::ordered_json& out, const ShortcutSettingsDto& settings) {
  out = nlohmann::ordered_json::object();
  out["bindings"] = settings.bindings;
}

}  // namespace tesmo
