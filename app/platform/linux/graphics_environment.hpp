#pragma once
// Environment the program sets for itself before GTK and WebKit start, so that its own process does not load
// Mesa's GL stack where nothing in it draws with GL. On a machine without a GPU that stack is llvmpipe, about
// 9 MiB of private memory per process that loads it. Two loads are avoided, each only where it cannot change
// what is drawn:
//  - GDK probes GLX while it opens the X display. With WebKit's DMABuf renderer switched off
//    (WEBKIT_DISABLE_DMABUF_RENDERER, as under Xvfb) no GDK GL context is ever made, so GDK_GL=disable drops
//    the probe; with that renderer on, WebKit needs GDK's GL and the probe stays.
//  - WebKit initialises EGL in this process at the first page load only to ask which DRM render node the web
//    processes should use. With the DMABuf renderer off and no DRM device on the machine, the answer is none
//    whatever EGL says; WEBKIT_WEB_RENDER_DEVICE_FILE, naming a file that is no DRM node, gives the web
//    processes that same answer without the question.
// A variable the user set is never replaced. Each one is taken back once it has been read, so programs that
// Tesmo opens later do not inherit it (WebKit's own helper processes, started meanwhile, do and ignore it).
// Main thread only.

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
  std::vector<GraphicsVariable> before_toolkit;  // read by GDK while the display opens
  std::vector<GraphicsVariable> before_web;      // read by WebKit when it starts the first web process
  bool operator==(const GraphicsPlan&) const = default;
};

// The variables to set, from the current environment (lookup gives a variable's value, or nothing when it is
// unset) and whether the machine has any DRM device node.
GraphicsPlan plan_graphics_environment(const std::function<std::optional<std::string>(const char*)>& lookup,
                                       bool has_drm_device);

// Before gtk_init: sets what plan_graphics_environment gives for this process and machine.
void prepare_graphics_environment();
// After gtk_init: removes the variables that GDK has read.
void release_toolkit_environment();
// After the first page load has started (WebKit has read its variable by then); later calls do nothing.
void release_web_environment();

}  // namespace tesmo::linux_platform
