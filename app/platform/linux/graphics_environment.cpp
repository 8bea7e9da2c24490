#include "linux/graphics_environment.hpp"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tesmo::linux_platform {

namespace {

// What this process set, to be taken back once read.
GraphicsPlan g_applied;

bool dmabuf_renderer_disabled(const std::function<std::optional<std::string>(const char*)>& lookup) {
  // WebKit's own reading of the variable: set to anything but "0".
  auto value = lookup("WEBKIT_DISABLE_DMABUF_RENDERER");
  return value && *value != "0";
}

// DRM nodes live in /dev/dri (card* and renderD*); without any, libdrm finds no device.
bool machine_has_drm_device() {
  std::error_code error;
  std::filesystem::directory_iterator it("/dev/dri", error);
  if (error) return false;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("card") || name.starts_with("renderD")) return true;
  }
  return false;
}

void unset_all(std::vector<GraphicsVariable>& variables) {
  for (const auto& variable : variables) ::unsetenv(variable.name.c_str());
  variables.clear();
}

}  // namespace

GraphicsPlan plan_graphics_environment(const std::function<std::optional<std::string>(const char*)>& lookup,
                                       bool has_drm_device) {
  GraphicsPlan plan;
  if (!dmabuf_renderer_disabled(lookup)) return plan;
  if (!lookup("GDK_GL")) plan.before_toolkit.push_back({"GDK_GL", "disable"});
  // Empty counts as unset for WebKit, so an empty value is the user's "ask EGL" and is left alone too.
  if (!has_drm_device && !lookup("WEBKIT_WEB_RENDER_DEVICE_FILE")) {
    plan.before_web.push_back({"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"});
  }
  return plan;
}

void prepare_graphics_environment() {
  auto lookup = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  g_applied = plan_graphics_environment(lookup, machine_has_drm_device());
  for (const auto* group : {&g_applied.before_toolkit, &g_applied.before_web}) {
    for (const auto& variable : *group) ::setenv(variable.name.c_str(), variable.value.c_str(), 1);
  }
}

void release_toolkit_environment() { unset_all(g_applied.before_toolkit); }

void release_web_environment() { unset_all(g_applied.before_web); }

}  // namespace tesmo::linux_platform
