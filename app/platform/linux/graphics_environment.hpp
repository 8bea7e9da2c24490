#pragma once
// Environment the program sets for itself at the very start of main, before any thread exists (setenv is not
// safe against another thread's getenv), so that WebKit draws correctly on a machine without a GPU and its own
// process does not load Mesa's GL stack where nothing in it draws with GL.
//  - Without a DRM render node (/dev/dri/renderD*: virtual machines, remote and headless sessions, Xvfb),
//    WebKit's DMABuf renderer draws the island's first rows black and leaves stale rectangles on other windows
//    after a window above them shrinks. WEBKIT_DISABLE_DMABUF_RENDERER switches it off there; the renderer WebKit
//    takes instead draws every pixel in software, which is all a machine without a render node can do anyway.
//  - GDK probes GLX while it opens the X display. With the DMABuf renderer switched off no GDK GL context is
//    ever made, so GDK_GL=disable drops the probe (on a machine without a GPU that stack is llvmpipe, about
//    9 MiB of private memory); with that renderer on, WebKit needs GDK's GL and the probe stays.
//  - WebKit initialises EGL in this process at the first page load only to ask which DRM render node the web
//    processes should use. With the DMABuf renderer off and no DRM device on the machine, the answer is none
//    whatever EGL says; WEBKIT_WEB_RENDER_DEVICE_FILE, naming a file that is no DRM node, gives the web
//    processes that same answer without the question.
// A variable the user set, to any value, is never replaced. The variables stay set for the life of the process
// (GTK and WebKit read them at times of their own, from threads of their own); programs Tesmo opens are given
// an environment without the ones Tesmo set (ChildEnvironment), so they start as they would from the session.
// WebKit's own helper processes inherit them and ignore them.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesmo::linux_platform {

struct GraphicsVariable {
  std::string name;
  std::string value;
  bool operator==(const GraphicsVariable&) const = default;
};

struct GraphicsPlan {
  std::vector<GraphicsVariable> variables;  // set in this order
  bool operator==(const GraphicsPlan&) const = default;
};

// What the machine's DRM nodes offer. A card node alone (a display-only driver such as simpledrm) gives WebKit
// no render node to draw with, though libdrm does find a device.
enum class DrmNodes { none, without_render_node, with_render_node };

// The DRM nodes in `folder`: card* and renderD* name devices; a render node counts only when it is a character
// device this user may open for reading and writing, as WebKit must to draw with it.
DrmNodes probe_drm_nodes(const std::filesystem::path& folder = "/dev/dri");

// The variables to set, from the current environment (lookup gives a variable's value, or nothing when it is
// unset) and the machine's DRM nodes.
GraphicsPlan plan_graphics_environment(const std::function<std::optional<std::string>(const char*)>& lookup,
                                       DrmNodes nodes);

// Sets the plan's variables and remembers them for child_environment. Only while the process has one thread.
void apply_graphics_plan(const GraphicsPlan& plan);
// At the start of main, before any thread: applies what plan_graphics_environment gives for this process and
// machine.
void prepare_graphics_environment();

// `environment` (NAME=value entries, ending in a null pointer) without the entries of the named variables.
std::vector<std::string> environment_without(char* const* environment, const std::vector<std::string>& names);

// The environment for a program Tesmo starts: the process's own, less the variables apply_graphics_plan set.
// Safe from any thread once the plan is applied (it only reads the environment).
class ChildEnvironment {
 public:
  ChildEnvironment();
  ChildEnvironment(const ChildEnvironment&) = delete;
  ChildEnvironment& operator=(const ChildEnvironment&) = delete;
  // For posix_spawn: valid while this object lives.
  char* const* envp() const { return pointers_.data(); }

 private:
  std::vector<std::string> entries_;
  std::vector<char*> pointers_;
};

}  // namespace tesmo::linux_platform
