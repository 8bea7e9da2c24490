// Which graphics variables the program sets for itself: WebKit's DMABuf renderer switched off where the machine
// has no render node to draw with, the GL probes dropped only with that renderer off, never a value the user
// chose replaced; and the programs Tesmo starts get the environment without what it set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "linux/graphics_environment.hpp"
#include "linux/posix_ports.hpp"
#include "linux/xdg_open_file_opener.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::linux_platform {
namespace {

namespace fs = std::filesystem;

GraphicsPlan plan(const std::map<std::string, std::string>& environment, DrmNodes nodes) {
  return plan_graphics_environment(
      [&](const char* name) -> std::optional<std::string> {
        auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
      },
      nodes);
}

TEST(GraphicsEnvironment, SwitchesTheRendererOffWithoutARenderNodeAndSetsOnlyWhatCannotChangeRendering) {
  const GraphicsVariable renderer_off{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
  const GraphicsVariable no_gl{"GDK_GL", "disable"};
  const GraphicsVariable no_device{"WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/null"};
  const std::pair<std::string, std::string> user_off{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
  using enum DrmNodes;
  struct Case {
    const char* what;
    std::map<std::string, std::string> environment;
    DrmNodes nodes;
    GraphicsPlan expected;
  };
  const Case cases[] = {
      {"a render node: the DMABuf renderer stays, and WebKit needs GDK's GL", {}, with_render_node, {}},
      {"no DRM device at all: renderer off, no GL probe, no render-device question",
       {}, none, {{renderer_off, no_gl, no_device}}},
      {"a card node alone draws nothing: renderer off, but WebKit may still find that device",
       {}, without_render_node, {{renderer_off, no_gl}}},
      {"the user's 0 keeps the renderer on even without a render node",
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", "0"}}, none, {}},
      {"the user's empty value is WebKit's off: not replaced, the probes still dropped",
       {{"WEBKIT_DISABLE_DMABUF_RENDERER", ""}}, none, {{no_gl, no_device}}},
      {"renderer off by the user, no DRM device", {user_off}, none, {{no_gl, no_device}}},
      {"renderer off by the user, a GPU present: WebKit picks its node", {user_off}, with_render_node, {{no_gl}}},
      {"the user's GDK_GL stays", {user_off, {"GDK_GL", "always"}}, none, {{no_device}}},
      {"the user's render device stays, even empty",
       {user_off, {"WEBKIT_WEB_RENDER_DEVICE_FILE", ""}}, none, {{no_gl}}},
  };
  for (const auto& c : cases) EXPECT_EQ(plan(c.environment, c.nodes), c.expected) << c.what;
}

TEST(GraphicsEnvironment, ARenderNodeIsADeviceThisUserCanOpen) {
  tesmo_test::TempDir dir;
  const fs::path missing = dir.path() / "missing";
  EXPECT_EQ(probe_drm_nodes(missing), DrmNodes::none);
  EXPECT_EQ(probe_drm_nodes(dir.path()), DrmNodes::none);
  fs::create_directory(dir.path() / "by-path");
  EXPECT_EQ(probe_drm_nodes(dir.path()), DrmNodes::none) << "a folder beside the nodes is none of them";
  std::ofstream(dir.path() / "card0") << "";
  EXPECT_EQ(probe_drm_nodes(dir.path()), DrmNodes::without_render_node);
  std::ofstream(dir.path() / "renderD128") << "";
  EXPECT_EQ(probe_drm_nodes(dir.path()), DrmNodes::without_render_node) << "a plain file is no device";
  // /dev/null is a character device anyone may open for reading and writing, as a usable render node is.
  fs::create_symlink("/dev/null", dir.path() / "renderD129");
  EXPECT_EQ(probe_drm_nodes(dir.path()), DrmNodes::with_render_node);
}

TEST(GraphicsEnvironment, ChildEnvironmentLeavesOutExactlyTheNamedVariables) {
  char gl[] = "GDK_GL=disable";
  char gl_longer[] = "GDK_GL_X=1";
  char path[] = "PATH=/usr/bin";
  char renderer[] = "WEBKIT_DISABLE_DMABUF_RENDERER=1";
  char bare[] = "GDK_GL";
  char* environment[] = {gl, gl_longer, path, renderer, bare, nullptr};
  EXPECT_EQ(environment_without(environment, {"GDK_GL", "WEBKIT_DISABLE_DMABUF_RENDERER"}),
            (std::vector<std::string>{"GDK_GL_X=1", "PATH=/usr/bin"}));
  EXPECT_EQ(environment_without(environment, {}).size(), 5u);
}

// The variables stay set in this process for GTK and WebKit, while the helper programs it runs and the file
// handler it opens start without them; what the user set reaches them as before.
TEST(GraphicsEnvironment, ProgramsTesmoStartsDoNotInheritWhatItSetForItself) {
  ::unsetenv("GDK_GL");
  ::setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", "/dev/user-choice", 1);
  apply_graphics_plan({{{"GDK_GL", "disable"}, {"TESMO_TEST_OWN_GRAPHICS", "1"}}});
  ASSERT_STREQ(std::getenv("GDK_GL"), "disable");

  PosixProcessRunner runner;
  auto out = runner.run("/usr/bin/env", {});
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->standard_output.find("GDK_GL="), std::string::npos) << out->standard_output;
  EXPECT_EQ(out->standard_output.find("TESMO_TEST_OWN_GRAPHICS="), std::string::npos);
  EXPECT_NE(out->standard_output.find("WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/user-choice\n"), std::string::npos);

  tesmo_test::TempDir dir;
  const fs::path record = dir.path() / "environment";
  // The record appears whole (written aside, then renamed), so its presence means the handler has run.
  std::ofstream(dir.path() / "xdg-open") << "#!/bin/sh\nenv > '" << record.string() << ".part' && mv '"
                                         << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(dir.path() / "xdg-open", fs::perms::owner_all);
  const std::string saved_path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);
  XdgOpenFileOpener opener;
  ASSERT_TRUE(opener.open_file("/tmp/notices.md"));
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(record) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::stringstream handler;
  handler << std::ifstream(record).rdbuf();
  EXPECT_NE(handler.str().find("WEBKIT_WEB_RENDER_DEVICE_FILE=/dev/user-choice\n"), std::string::npos)
      << handler.str();
  EXPECT_EQ(handler.str().find("GDK_GL="), std::string::npos);
  EXPECT_EQ(handler.str().find("TESMO_TEST_OWN_GRAPHICS="), std::string::npos);

  ::setenv("PATH", saved_path.c_str(), 1);
  EXPECT_STREQ(std::getenv("GDK_GL"), "disable") << "never taken back from the process itself";
  ::unsetenv("GDK_GL");
  ::unsetenv("TESMO_TEST_OWN_GRAPHICS");
  ::unsetenv("WEBKIT_WEB_RENDER_DEVICE_FILE");
}

}  // namespace
}  // namespace tesmo::linux_platform
