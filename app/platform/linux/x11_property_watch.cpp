#include "linux/x11_property_watch.hpp"

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace tesmo::linux_platform {

namespace {

GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  static_cast<X11PropertyWatch*>(data)->on_event(xevent);
  return GDK_FILTER_CONTINUE;
}

}  // namespace

X11PropertyWatch::X11PropertyWatch() = default;

X11PropertyWatch::~X11PropertyWatch() {
  if (!installed_) return;
  gdk_window_remove_filter(nullptr, filter, this);
  if (GdkDisplay* display = gdk_display_get_default()) {
    GdkScreen* screen = gdk_display_get_default_screen(display);
    for (unsigned long handler : screen_handlers_) {
      if (handler != 0 && screen != nullptr) g_signal_handler_disconnect(screen, handler);
    }
    for (unsigned long handler : display_handlers_) {
      if (handler != 0) g_signal_handler_disconnect(display, handler);
    }
  }
}

void X11PropertyWatch::install() {
  installed_ = true;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  GdkWindow* root = gdk_get_default_root_window();
  if (root == nullptr) return;
  // The toolkit keeps the root window's event mask; the property changes are added to what it already asks.
  gdk_window_set_events(root, static_cast<GdkEventMask>(gdk_window_get_events(root) | GDK_PROPERTY_CHANGE_MASK));
  root_ = gdk_x11_window_get_xid(root);
  gdk_window_add_filter(nullptr, filter, this);
  auto bump = +[](gpointer, gpointer data) { ++static_cast<X11PropertyWatch*>(data)->generation_; };
  auto bump_monitor = +[](GdkDisplay*, GdkMonitor*, gpointer data) { ++static_cast<X11PropertyWatch*>(data)->generation_; };
  if (GdkScreen* screen = gdk_display_get_default_screen(display)) {
    screen_handlers_[0] = g_signal_connect(screen, "monitors-changed", G_CALLBACK(bump), this);
    screen_handlers_[1] = g_signal_connect(screen, "size-changed", G_CALLBACK(bump), this);
  }
  display_handlers_[0] = g_signal_connect(display, "monitor-added", G_CALLBACK(bump_monitor), this);
  display_handlers_[1] = g_signal_connect(display, "monitor-removed", G_CALLBACK(bump_monitor), this);
  usable_ = true;
}

void X11PropertyWatch::on_event(const void* xevent) {
  const XEvent* event = static_cast<const XEvent*>(xevent);
  if (event->type == PropertyNotify &&
      (event->xproperty.window == root_ || (watched_ != 0 && event->xproperty.window == watched_))) {
    ++generation_;
  } else if (event->type == DestroyNotify && watched_ != 0 && event->xdestroywindow.window == watched_) {
    ++generation_;
  }
}

std::uint64_t X11PropertyWatch::generation() {
  if (!installed_) install();
  // Without a way to hear of changes every ask counts as a change.
  return usable_ ? generation_ : ++generation_;
}

void X11PropertyWatch::watch(unsigned long xid) {
  if (!installed_) install();
  if (!usable_ || xid == 0 || xid == watched_ || xid == root_) return;
  GdkDisplay* display = gdk_display_get_default();
  // Another client's window: this connection's own event mask on it; asked before the reading it guards, so a
  // change after the reading is heard. A window that went away leaves an error the trap drops.
  gdk_x11_display_error_trap_push(display);
  XSelectInput(gdk_x11_display_get_xdisplay(display), static_cast<Window>(xid), PropertyChangeMask | StructureNotifyMask);
  gdk_x11_display_error_trap_pop_ignored(display);
  watched_ = xid;
}

}  // namespace tesmo::linux_platform
