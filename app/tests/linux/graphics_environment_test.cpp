// Which graphics variables the program sets for itself: only with WebKit's DMABuf renderer off, never over a
// value the user chose, and the render-device answer only where the machine has no DRM device at all.
#include <gtest/gtest.h>

#include <map>

#include "linux/graphics_environment.hpp"

namespace tesmo::linux_platform {
namespace {

GraphicsPlan plan(const std::map<std::string, std::string>& environment, bool has_drm_device) {
  return plan_graphics_environment(
      [&](const char* name) -> std::optional<std::string> {
        auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
      },
      has_drm_device);
}

TEST(GraphicsEnvironment, SetsOnlyWhatCannotChangeRendering) {
  const GraphicsVariable no_gl{"GDK_GL", "disable"};
  const GraphicsVariable no_device{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"};
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    bool has_drm_device;
    GraphicsPlan expected;
  };
  const Case cases[] = {
      {"DMABuf renderer on: WebKit needs GDK's GL", {}, false, {}},
      {"renderer switched off with 0 is still on", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, false, {}},
      {"renderer off, no DRM device", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, false, {{no_gl}, {no_device}}},
      {"renderer off, a GPU present: WebKit picks its node", {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}}, true,
       {{no_gl}, {}}},
      {"the user's GDK_GL stays",
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"GDK_GL", "always"}}, false, {{}, {no_device}}},
      {"the user's render device stays, even empty",
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"}, {"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}}, false, {{no_gl}, {}}},
  };
  for (const auto& c : cases) EXPECT_EQ(plan(c.environment, c.has_drm_device), c.expected) << c.what;
}

TEST(GraphicsEnvironment, VariablesAreTakenBackOnceRead) {
  ::setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  ::unsetenv("GDK_GL");
  ::unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
  prepare_graphics_environment();
  ASSERT_STREQ(std::getenv("GDK_GL"), "disable");
  release_toolkit_environment();
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
  release_web_environment();
  EXPECT_EQ(std::getenv("WEBKIT_WEB_RENDER_DEVICE_FILE"), nullptr);
  ::unsetenv("WEBKIT_DISABLE_DMABUF_RENDERER");
}

}  // namespace
}  // namespace tesmo::linux_platform
