#include "linux/gtk_windows.hpp"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <algorithm>

#include "linux/window_icon.hpp"

namespace tesmo::linux_platform {

GtkWindows::GtkWindows(WebviewHost& host) : host_(host) {}

GtkWindows::~GtkWindows() {
  for (auto& [label, entry] : windows_) {
    g_signal_handlers_disconnect_by_data(entry->window, entry);
    delete entry;
  }
}

std::expected<GtkWindows::Entry*, std::string> GtkWindows::find(std::string_view label) const {
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected("window not found: " + std::string(label));
  return it->second;
}

GtkWidget* GtkWindows::widget(std::string_view label) const {
  auto entry = find(label);
  return entry ? (*entry)->window : nullptr;
}

bool GtkWindows::exists(std::string_view label) const { return windows_.find(label) != windows_.end(); }

int GtkWindows::on_delete(GtkWidget*, void*, void* data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->handler) entry->handler(WindowEvent::close_requested);
  return TRUE;  // the window is kept
}

int GtkWindows::on_focus_out(GtkWidget*, void*, void* data) {
  auto* entry = static_cast<Entry*>(data);
  if (entry->handler) entry->handler(WindowEvent::focus_lost);
  return FALSE;
}

std::expected<void, std::string> GtkWindows::create(const WindowSpec& spec) {
  if (exists(spec.label)) return std::unexpected("a window with the label " + spec.label + " already exists");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window == nullptr) return std::unexpected(std::string("the window could not be created"));
  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_title(w, spec.title.c_str());
  gtk_window_set_default_size(w, static_cast<int>(spec.width), static_cast<int>(spec.height));
  gtk_window_set_decorated(w, spec.decorated);
  gtk_window_set_resizable(w, spec.resizable);
  gtk_window_set_keep_above(w, spec.always_on_top);
  const bool skip = spec.skip_taskbar || (spec.label == "main" && !taskbar_visible_);
  gtk_window_set_skip_taskbar_hint(w, skip);
  gtk_window_set_skip_pager_hint(w, spec.skip_taskbar);
  if (spec.always_on_top && !spec.decorated) gtk_window_set_type_hint(w, GDK_WINDOW_TYPE_HINT_UTILITY);

  // Transparency needs a compositing manager; without one an RGBA window would show black.
  GdkScreen* screen = gtk_widget_get_screen(window);
  const bool transparent = spec.transparent && gdk_screen_is_composited(screen);
  if (transparent) {
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window, visual);
    gtk_widget_set_app_paintable(window, TRUE);
  }

  WebKitWebView* view =
      host_.create_view(spec.label, spec.url, WebviewHost::Frame{transparent, spec.decorated});
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));

  auto* entry = new Entry{this, spec.label, window, {}, {}, {}, false};
  if (spec.min_width || spec.min_height) {
    entry->min_size =
        std::pair{static_cast<int>(spec.min_width.value_or(0)), static_cast<int>(spec.min_height.value_or(0))};
    write_size_hints(*entry, false);
  }
  windows_[spec.label] = entry;
  g_signal_connect(window, "delete-event", G_CALLBACK(on_delete), entry);
  g_signal_connect(window, "focus-out-event", G_CALLBACK(on_focus_out), entry);
  // After GTK's own realize, which sets (or, for this size, clears) the icon property.
  g_signal_connect_after(window, "realize", G_CALLBACK(write_window_icon_property), nullptr);

  if (spec.visible) {
    gtk_widget_show_all(window);
  } else {
    gtk_widget_show(GTK_WIDGET(view));
    gtk_widget_realize(window);
  }
  return {};
}

namespace {

// Moves the window's frame to (x, y) in logical points. A hidden window's X window is moved at once as well: GTK
// asks for a place only when it differs from the one it last asked for, so a window the person moved, hidden and
// placed anew at its former place would otherwise be shown where the person left it.
void move_window(GtkWidget* window, int x, int y) {
  gtk_window_move(GTK_WINDOW(window), x, y);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window != nullptr && !gtk_widget_get_mapped(window)) gdk_window_move(gdk_window, x, y);
}

}  // namespace

// A place the program asks for is one the window manager may still change (openbox pulls such a window fully onto
// the screen); a place marked as the person's own it keeps as it is.
void GtkWindows::write_size_hints(Entry& entry, bool person_placed) {
  GdkGeometry hints{};
  int mask = 0;
  if (entry.min_size) {
    hints.min_width = entry.min_size->first;
    hints.min_height = entry.min_size->second;
    mask |= GDK_HINT_MIN_SIZE;
  }
  if (person_placed) mask |= GDK_HINT_USER_POS;
  gtk_window_set_geometry_hints(GTK_WINDOW(entry.window), nullptr, &hints, static_cast<GdkWindowHints>(mask));
  entry.person_placed = person_placed;
}

// GTK 3 forgets where a window was once it is hidden: shown again, it is mapped as a new window, and the window
// manager puts it where it puts new ones. So hide notes the frame's place and the next showing asks for it back,
// as the person's own place (they may have left the window partly off the screen); a window that was never hidden
// keeps the window manager's (or its owner's) first placement.
void GtkWindows::restore_place(Entry& entry) {
  if (entry.hidden_at && !gtk_widget_get_visible(entry.window)) {
    write_size_hints(entry, true);
    move_window(entry.window, entry.hidden_at->first, entry.hidden_at->second);
  }
  entry.hidden_at.reset();
}

std::expected<void, std::string> GtkWindows::show(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  restore_place(**entry);
  gtk_widget_show_all((*entry)->window);
  return {};
}

std::expected<void, std::string> GtkWindows::hide(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  Entry& e = **entry;
  GtkWindow* w = GTK_WINDOW(e.window);
  if (gtk_widget_get_mapped(e.window)) {
    // A maximized window is maximized again when it is shown; the place it had while maximized is not where it
    // goes back to when it is restored, so none is kept for it.
    e.hidden_at.reset();
    if (!gtk_window_is_maximized(w)) {
      int x = 0, y = 0;
      gtk_window_get_position(w, &x, &y);
      e.hidden_at = std::pair{x, y};
    }
  }
  gtk_widget_hide(e.window);
  return {};
}

std::expected<void, std::string> GtkWindows::focus(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  GtkWidget* window = (*entry)->window;
  guint32 time = GDK_CURRENT_TIME;
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) time = gdk_x11_get_server_time(gdk_window);
  restore_place(**entry);  // presenting shows a hidden window
  gtk_window_present_with_time(GTK_WINDOW(window), time);
  return {};
}

std::expected<void, std::string> GtkWindows::close(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  Entry* e = *entry;
  windows_.erase(windows_.find(label));
  g_signal_handlers_disconnect_by_data(e->window, e);
  host_.forget(e->label);
  gtk_widget_destroy(e->window);
  delete e;
  return {};
}

std::expected<bool, std::string> GtkWindows::is_visible(std::string_view label) const {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  return gtk_widget_get_visible((*entry)->window) != FALSE;
}

std::expected<void, std::string> GtkWindows::set_position(std::string_view label, double x, double y) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  // GTK 3 moves in logical points: the physical pixels are divided by the scale.
  const int scale = std::max(1, gtk_widget_get_scale_factor((*entry)->window));
  // Placed anew: the place it was hidden at no longer holds, and the program, not the person, chose this one.
  (*entry)->hidden_at.reset();
  if ((*entry)->person_placed) write_size_hints(**entry, false);
  move_window((*entry)->window, static_cast<int>(x / scale), static_cast<int>(y / scale));
  return {};
}

std::expected<void, std::string> GtkWindows::toggle_maximize(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  GtkWindow* w = GTK_WINDOW((*entry)->window);
  if (gtk_window_is_maximized(w)) {
    gtk_window_unmaximize(w);
  } else {
    gtk_window_maximize(w);
  }
  return {};
}

std::expected<void, std::string> GtkWindows::start_drag(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  GdkDisplay* display = gtk_widget_get_display((*entry)->window);
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer == nullptr) return std::unexpected(std::string("no pointer device"));
  int x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(GTK_WINDOW((*entry)->window), 1, x, y, GDK_CURRENT_TIME);
  return {};
}

void GtkWindows::hold_page_loads() { host_.hold_page_loads(); }

void GtkWindows::release_page_loads() { host_.release_page_loads(); }

void GtkWindows::set_taskbar_visible(bool visible) {
  taskbar_visible_ = visible;
  if (auto entry = find("main")) gtk_window_set_skip_taskbar_hint(GTK_WINDOW((*entry)->window), !visible);
}

std::expected<void, std::string> GtkWindows::unminimize(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  gtk_window_deiconify(GTK_WINDOW((*entry)->window));
  return {};
}

std::expected<bool, std::string> GtkWindows::is_focused(std::string_view label) const {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  GtkWindow* w = GTK_WINDOW((*entry)->window);
  return gtk_widget_get_visible((*entry)->window) && (gtk_window_is_active(w) || gtk_window_has_toplevel_focus(w));
}

std::optional<double> GtkWindows::scale_factor(std::string_view label) const {
  auto entry = find(label);
  if (!entry) return std::nullopt;
  return static_cast<double>(gtk_widget_get_scale_factor((*entry)->window));
}

std::optional<ScreenRect> GtkWindows::monitor_frame(std::string_view label) const {
  auto entry = find(label);
  if (!entry) return std::nullopt;
  GtkWidget* window = (*entry)->window;
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);
  const double scale = gdk_monitor_get_scale_factor(monitor);
  return ScreenRect{geometry.x * scale, geometry.y * scale, geometry.width * scale, geometry.height * scale};
}

std::expected<void, std::string> GtkWindows::set_content_size(std::string_view label, double width, double height) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  // GTK sizes in logical points, as the caller gives them; the minimum size hints still hold.
  gtk_window_resize(GTK_WINDOW((*entry)->window), static_cast<int>(width), static_cast<int>(height));
  return {};
}

std::expected<void, std::string> GtkWindows::center(std::string_view label) {
  auto entry = find(label);
  if (!entry) return std::unexpected(entry.error());
  GtkWindow* w = GTK_WINDOW((*entry)->window);
  GdkDisplay* display = gtk_widget_get_display((*entry)->window);
  GdkWindow* gdk_window = gtk_widget_get_window((*entry)->window);
  GdkMonitor* monitor = gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : nullptr;
  if (monitor == nullptr) monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::unexpected(std::string("no monitor"));
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = 0, height = 0;
  gtk_window_get_size(w, &width, &height);
  (*entry)->hidden_at.reset();  // placed anew, as set_position is
  if ((*entry)->person_placed) write_size_hints(**entry, false);
  move_window((*entry)->window, area.x + std::max(0, (area.width - width) / 2),
              area.y + std::max(0, (area.height - height) / 2));
  return {};
}

void GtkWindows::set_event_handler(std::string_view label, std::function<void(WindowEvent)> handler) {
  if (auto entry = find(label)) (*entry)->handler = std::move(handler);
}

}  // namespace tesmo::linux_platform
