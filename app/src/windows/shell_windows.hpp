#pragma once
// The main window, the panel and the Dock (task-bar) policy, against the windows port. Everything here that
// touches a window runs on the main thread; the commands hand one step to it and answer at once.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ports/platform.hpp"
#include "runtime/dispatch.hpp"
#include "runtime/guarded.hpp"

namespace tesmo {

// The rectangle at which the panel opens (the tray icon), in physical pixels or in logical points.
struct PanelAnchor {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool physical = true;
  friend bool operator==(const PanelAnchor&, const PanelAnchor&) = default;
};

// The panel's part of the shared state (the same objects SharedState holds): whether the panel page shows a
// dialog, and the last explicit anchor in physical pixels.
struct PanelState {
  std::shared_ptr<std::atomic<bool>> modal_open = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<Guarded<std::optional<ScreenRect>>> anchor =
      std::make_shared<Guarded<std::optional<ScreenRect>>>();
};

// What the window steps need besides the ports. `panel` is null until the shared state is registered;
// `hide_dock_icon` reads the stored setting under the AppCore lock and answers false on any failure.
struct ShellWindowContext {
  Platform& platform;
  PanelState* panel = nullptr;
  std::function<bool()> hide_dock_icon;
};

// The shell's text when work cannot be handed to the main thread.
std::string main_thread_unavailable_error();

// ---- placement of the panel (pure)

struct PixelRect {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

inline constexpr double kPanelWidth = 350;
inline constexpr double kPanelHeight = 580;

// Centred under the anchor, 6 px below it, kept 8 px inside the monitor, flipped 6 px above the anchor when there
// is no room below. All values whole physical pixels; `scale` converts logical anchors and the panel size.
struct PanelPlacement {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const PanelPlacement&, const PanelPlacement&) = default;
};
PanelPlacement place_panel(const PanelAnchor& anchor, double scale, const std::optional<PixelRect>& monitor);
// The panel's place when no anchor was ever known (a second launch or the island before any tray click, and
// sessions without a tray): centred on its monitor, kept 8 px inside it. The window system's own placement of
// a window it has not mapped yet differs from the one it gives it later, so the panel is placed every time.
PanelPlacement place_unanchored_panel(double scale, const PixelRect& monitor);

// ---- the main window

// "index.html?view=main", with "&section=" and the section percent-encoded as a query component when one is
// given and not empty.
std::string main_window_page(const std::optional<std::string>& section);
WindowSpec main_window_spec(const std::optional<std::string>& section);
WindowSpec panel_window_spec();

// Shows the main window (creating it on first use) and restores the task-bar entry. Main thread only.
std::expected<void, std::string> open_main_with_section(ShellWindowContext& context,
                                                        const std::optional<std::string>& section);
// The main window's close request: hide, then the Dock policy with the stored setting.
void handle_main_window_event(ShellWindowContext& context, WindowEvent event);

// ---- the panel

std::expected<void, std::string> show_panel_anchored(ShellWindowContext& context,
                                                     const std::optional<PanelAnchor>& anchor);
std::expected<void, std::string> toggle_panel(ShellWindowContext& context, const std::optional<PanelAnchor>& anchor);
// Focus lost hides the panel unless its page has a dialog open; a close request hides it.
void handle_panel_event(ShellWindowContext& context, WindowEvent event);
// The activation step of a second launch: when a request file still exists, bring the application to the front
// and show the panel unanchored; answers whether that succeeded, or nothing when no request file exists.
std::optional<bool> activation_step(ShellWindowContext& context, bool any_request_exists);
// True when the panel exists, is visible and has keyboard focus.
bool panel_ready_step(ShellWindowContext& context);

// ---- the Dock policy

// Hidden from the task bar only when the setting is on and the main window is not visible. The change is made on
// the main thread (posted from other threads; the visibility is read there too).
void apply_dock_policy(ShellWindowContext& context, bool hide_dock_icon);

// The window commands of the shell: open_main_window, start_main_window_drag, toggle_main_window_maximize,
// hide_panel_window, set_panel_modal_open, set_hide_dock_icon. The context outlives the registry.
void register_window_commands(CommandRegistry& registry, ShellWindowContext& context);

}  // namespace tesmo
