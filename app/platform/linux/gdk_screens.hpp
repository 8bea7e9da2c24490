#pragma once
// The screens on GDK 3 / X11: each GdkMonitor's geometry is the screen's frame and its work area (the geometry
// less the panels the window manager reserves) the visible frame, converted from GDK's space (origin top-left of
// the whole screen, y down, logical points) to the screens' space of ports/screens.hpp (origin bottom-left of
// the primary monitor, y up): y_up = primary.top + primary.height − y_gdk. Linux monitors have no camera
// housing, so the insets are 0. The pointer and its buttons come from the seat's pointer device on the root
// window. The monitors are read again only once the X property watch says the root window or the monitors
// changed (the work area costs X round trips on every read); the pointer is read each time. Main thread only.
//
// The helpers in tesmo::display are shared with the Rest Space presentation, which puts its break on the
// monitor under the pointer.

#include <gtk/gtk.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "linux/x11_property_watch.hpp"
#include "ports/screens.hpp"

namespace tesmo::display {

// The monitor whose geometry holds the pointer (left and top edges inside, right and bottom edges outside),
// else the primary monitor, else the first; null when the display has none.
GdkMonitor* pointer_screen(GdkDisplay* display);
// A monitor's number: its index on the display plus one; 0 when it is not one of the display's monitors.
std::uint32_t display_id(GdkDisplay* display, GdkMonitor* monitor);
// The origin of the screens' space: the primary monitor's geometry (else the first monitor's; empty when none).
GdkRectangle primary_geometry(GdkDisplay* display);
// GDK's space to the screens' space and back, relative to the primary monitor's geometry.
ScreenFrame to_screens_space(const GdkRectangle& rect, const GdkRectangle& primary);
GdkRectangle to_gdk_space(const ScreenFrame& frame, const GdkRectangle& primary);

}  // namespace tesmo::display

namespace tesmo::linux_platform {

class GdkScreens final : public Screens {
 public:
  GdkScreens();
  ~GdkScreens() override;
  GdkScreens(const GdkScreens&) = delete;
  GdkScreens& operator=(const GdkScreens&) = delete;

  std::optional<std::size_t> read_screens(std::vector<ScreenDescription>& out) const override;
  std::optional<PointerReading> pointer() const override;
  // Dark: the theme preference or a theme name with "dark" in it (any case); reduced motion: animations off;
  // increased contrast: a high-contrast theme. Read again only when a setting changes.
  DisplayPreferences preferences() const override;
  // The X server's raw input events (XInput 2, selected on the root window, so every pointer motion, button and
  // key press anywhere counts, whatever window it goes to), the monitors changing and the settings changing.
  void on_activity(std::function<void()> active) override;

 private:
  static GdkFilterReturn filter_raw_input(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  void select_raw_input();
  void read_preferences();
  std::optional<std::size_t> read_monitors(std::vector<ScreenDescription>& out) const;
  GtkSettings* settings_ = nullptr;
  // The monitors as last read, with the watch's generation then (0: never read).
  mutable X11PropertyWatch watch_;
  mutable std::vector<ScreenDescription> kept_;
  mutable std::optional<std::size_t> kept_main_;
  mutable std::uint64_t kept_generation_ = 0;
  unsigned long handlers_[3] = {0, 0, 0};
  std::function<void()> active_;
  int xi_opcode_ = -1;  // the XInput extension's major opcode once raw input is selected
  unsigned long screen_handler_ = 0;
  DisplayPreferences preferences_;
};

}  // namespace tesmo::linux_platform
