#include "linux/graphics_environment.hpp"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>

extern char** environ;

namespace tesmo::linux_platform {

namespace {

constexpr const char* kDisableDmabuf = "WEBKIT_DISABLE_DMABUF_RENDERER";

// The names this process set; written once while it has one thread, read by any thread afterwards.
std::vector<std::string> g_applied;

}  // namespace

DrmNodes probe_drm_nodes(const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::directory_iterator it(folder, error);
  if (error) return DrmNodes::none;
  DrmNodes found = DrmNodes::none;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    const bool render = name.starts_with("renderD");
    if (!render && !name.starts_with("card")) continue;
    if (found == DrmNodes::none) found = DrmNodes::without_render_node;
    // A node that exists but cannot be opened (a container's device list, missing group rights) draws nothing.
    if (render && entry.is_character_file(error) && ::access(entry.path().c_str(), R_OK | W_OK) == 0) {
      return DrmNodes::with_render_node;
    }
  }
  return found;
}

GraphicsPlan plan_graphics_environment(const std::function<std::optional<std::string>(const char*)>& lookup,
                                       DrmNodes nodes) {
  GraphicsPlan plan;
  bool renderer_off = false;
  if (auto value = lookup(kDisableDmabuf)) {
    // WebKit's own reading of the variable: set to anything but "0".
    renderer_off = *value != "0";
  } else if (nodes != DrmNodes::with_render_node) {
    plan.variables.push_back({kDisableDmabuf, "1"});
    renderer_off = true;
  }
  if (!renderer_off) return plan;
  if (!lookup("GDK_GL")) plan.variables.push_back({"GDK_GL", "disable"});
  // Empty counts as unset for WebKit, so an empty value is the user's "ask EGL" and is left alone too.
  if (nodes == DrmNodes::none && !lookup("WEBKIT_WEB_RENDER_DEVICE_FILE")) {
    plan.variables.push_back({"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"});
  }
  return plan;
}

void apply_graphics_plan(const GraphicsPlan& plan) {
  for (const auto& variable : plan.variables) {
    ::setenv(variable.name.c_str(), variable.value.c_str(), 1);
    g_applied.push_back(variable.name);
  }
}

void prepare_graphics_environment() {
  auto lookup = [](const char* name) -> std::optional<std::string> {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  apply_graphics_plan(plan_graphics_environment(lookup, probe_drm_nodes()));
}

std::vector<std::string> environment_without(char* const* environment, const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const std::string_view name = text.substr(0, text.find('='));
    bool dropped = false;
    for (const auto& drop : names) dropped = dropped || name == drop;
    if (!dropped) kept.emplace_back(text);
  }
  return kept;
}

ChildEnvironment::ChildEnvironment() : entries_(environment_without(environ, g_applied)) {
  pointers_.reserve(entries_.size() + 1);
  for (auto& entry : entries_) pointers_.push_back(entry.data());
  pointers_.push_back(nullptr);
}

}  // namespace tesmo::linux_platform
