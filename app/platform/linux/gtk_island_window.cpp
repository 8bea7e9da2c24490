#include "linux/gtk_island_window.hpp"

#include <X11/Xlib.h>
#include <cairo.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>

#include "linux/gdk_screens.hpp"

namespace tesmo::linux_platform {

namespace {

constexpr const char* kLabel = "island";

// The outline in the window's space (y down): the backdrop's space starts `bottom_margin` above the window's
// bottom edge and grows upwards.
void trace_outline(cairo_t* cr, const IslandBackdrop& b, double window_height) {
  const double base = window_height - b.bottom_margin;
  auto y = [base](double up) { return base - up; };
  cairo_new_path(cr);
  for (const OutlineSegment& s : b.outline) {
    switch (s.kind) {
      case OutlineSegment::Kind::move:
        cairo_move_to(cr, s.x, y(s.y));
        break;
      case OutlineSegment::Kind::line:
        cairo_line_to(cr, s.x, y(s.y));
        break;
      case OutlineSegment::Kind::curve:
        cairo_curve_to(cr, s.c1x, y(s.c1y), s.c2x, y(s.c2y), s.x, y(s.y));
        break;
      case OutlineSegment::Kind::close:
        cairo_close_path(cr);
        break;
    }
  }
}

// The window manager's frame around the window (its parent), or nothing when the window is the root's own child.
GdkWindow* frame_window(GtkWidget* widget) {
  GdkWindow* own = gtk_widget_get_window(widget);
  if (own == nullptr || !GDK_IS_X11_WINDOW(own)) return nullptr;
  GdkDisplay* display = gdk_window_get_display(own);
  Display* dpy = gdk_x11_display_get_xdisplay(display);
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  gdk_x11_display_error_trap_push(display);
  const Status ok = XQueryTree(dpy, gdk_x11_window_get_xid(own), &root, &parent, &children, &count);
  gdk_x11_display_error_trap_pop_ignored(display);
  if (children != nullptr) XFree(children);
  if (ok == 0 || parent == None || parent == root) return nullptr;
  return gdk_x11_window_foreign_new_for_display(display, parent);
}

// The input shape of the window and of the frame a window manager put around it: a frame that keeps taking the
// presses would hold them back from the windows below. `region` in the window's space; null takes every press.
void set_input_region(GtkWidget* widget, const cairo_region_t* region) {
  gtk_widget_input_shape_combine_region(widget, const_cast<cairo_region_t*>(region));
  GdkWindow* own = gtk_widget_get_window(widget);
  if (GdkWindow* frame = frame_window(widget)) {
    // The frame's space starts where the frame does: the window lies at its offset inside it.
    int dx = 0, dy = 0;
    Window child = None;
    GdkDisplay* display = gdk_window_get_display(frame);
    gdk_x11_display_error_trap_push(display);
    XTranslateCoordinates(gdk_x11_display_get_xdisplay(display), gdk_x11_window_get_xid(own),
                          gdk_x11_window_get_xid(frame), 0, 0, &dx, &dy, &child);
    gdk_window_input_shape_combine_region(frame, region, dx, dy);
    gdk_x11_display_error_trap_pop_ignored(display);
    g_object_unref(frame);
  }
}

// The pointer came into the window or its page from outside (not a grab's or a shape change's crossing).
gboolean on_enter(GtkWidget*, GdkEventCrossing* event, gpointer data) {
  if (event->mode == GDK_CROSSING_NORMAL) {
    auto* entered = static_cast<std::function<void()>*>(data);
    if (*entered) (*entered)();
  }
  return FALSE;  // the page hears it as well
}

}  // namespace

struct GtkIslandWindow::Paint {
  // Before the page: clear the surface and lay the backdrop (translucent), or fill it with obsidian (opaque).
  static gboolean on_draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* self = static_cast<GtkIslandWindow*>(data);
    const IslandBackdrop& b = self->backdrop_;
    const double height = gtk_widget_get_allocated_height(widget);
    cairo_save(cr);
    if (!self->translucent_) {
      cairo_set_source_rgb(cr, 0, 0, 0);
      cairo_paint(cr);
      cairo_restore(cr);
      return FALSE;
    }
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (b.translucent && !b.outline.empty()) {
      // A heads-up-display fill (no blur on this desktop), then the tint of the appearance.
      trace_outline(cr, b, height);
      if (b.light) {
        cairo_set_source_rgba(cr, 0.97, 0.97, 0.98, 0.62);
      } else {
        cairo_set_source_rgba(cr, 0.11, 0.11, 0.13, 0.72);
      }
      cairo_fill_preserve(cr);
      cairo_set_source_rgba(cr, 0, 0, 0, b.tint_alpha);
      cairo_fill(cr);
    }
    cairo_restore(cr);
    return FALSE;  // the page draws on top
  }
};

GtkIslandWindow::GtkIslandWindow(GtkWindows& windows) : windows_(windows) {}

GtkIslandWindow::~GtkIslandWindow() {
  if (configured_ != nullptr) {
    if (draw_handler_ != 0) g_signal_handler_disconnect(configured_, draw_handler_);
    if (map_handler_ != 0) g_signal_handler_disconnect(configured_, map_handler_);
    if (enter_handler_ != 0) g_signal_handler_disconnect(configured_, enter_handler_);
    g_object_remove_weak_pointer(G_OBJECT(configured_), reinterpret_cast<gpointer*>(&configured_));
  }
  if (enter_view_ != nullptr) {
    g_signal_handler_disconnect(enter_view_, view_enter_handler_);
    g_object_remove_weak_pointer(G_OBJECT(enter_view_), reinterpret_cast<gpointer*>(&enter_view_));
  }
}

GtkWidget* GtkIslandWindow::window() const { return windows_.widget(kLabel); }

bool GtkIslandWindow::configure() {
  GtkWidget* widget = window();
  if (widget == nullptr) return false;
  if (configured_ == widget) return true;
  if (configured_ != nullptr) {
    g_signal_handler_disconnect(configured_, draw_handler_);
    g_signal_handler_disconnect(configured_, map_handler_);
    if (enter_handler_ != 0) g_signal_handler_disconnect(configured_, enter_handler_);
    g_object_remove_weak_pointer(G_OBJECT(configured_), reinterpret_cast<gpointer*>(&configured_));
  }
  configured_ = widget;
  g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&configured_));
  GtkWindow* w = GTK_WINDOW(widget);
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_keep_above(w, TRUE);
  gtk_window_stick(w);
  gtk_window_set_skip_taskbar_hint(w, TRUE);
  gtk_window_set_skip_pager_hint(w, TRUE);
  gtk_window_set_focus_on_map(w, FALSE);
  // GTK gives a window the person may not resize its "good" size: the natural size of its page's view, which
  // follows the page the view last laid out. A window first shown after its page loaded hidden (the island
  // switched off at start) would keep the size of that hidden layout rather than the frame asked for. So the
  // window is sized by its request alone and held there by equal minimum and maximum hints (set_frame).
  gtk_window_set_resizable(w, TRUE);
  // The window built itself with the RGBA visual only where a compositor ran.
  GdkScreen* screen = gtk_widget_get_screen(widget);
  translucent_ = gdk_screen_is_composited(screen) && gtk_widget_get_visual(widget) == gdk_screen_get_rgba_visual(screen);
  gtk_widget_set_app_paintable(widget, TRUE);
  draw_handler_ = g_signal_connect(widget, "draw", G_CALLBACK(Paint::on_draw), this);
  // Each showing is a new frame of the window manager's: it gets the input shape in force.
  map_handler_ = g_signal_connect(widget, "map-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
    static_cast<GtkIslandWindow*>(data)->apply_input_shape();
    return FALSE;
  }), this);
  connect_entry(widget);
  if (!translucent_) {
    // The page stays clear and its clear parts show obsidian: the window's own outline gives the island its form,
    // where an opaque page would fill it with the workspace's canvas colour.
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget)); child != nullptr && WEBKIT_IS_WEB_VIEW(child)) {
      WebKitWebView* view = WEBKIT_WEB_VIEW(child);
      GdkRGBA obsidian{0, 0, 0, 1};
      webkit_web_view_set_background_color(view, &obsidian);
      constexpr const char* kClear = "document.documentElement.dataset.surface = \"clear\";";
      WebKitUserScript* script = webkit_user_script_new(kClear, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(view), script);
      webkit_user_script_unref(script);
      // A page already asked for may have its document by now; a view whose page has not started loading gets the
      // mark from the script above, and a script run now would start the web process ahead of the page's load.
      if (webkit_web_view_get_uri(view) != nullptr) {
        webkit_web_view_evaluate_javascript(view, kClear, -1, nullptr, nullptr, nullptr, nullptr, nullptr);
      }
    }
  }
  return true;
}

std::optional<ScreenFrame> GtkIslandWindow::frame() const {
  GtkWidget* widget = window();
  if (widget == nullptr) return std::nullopt;
  int x = 0, y = 0, width = 0, height = 0;
  // Shown, the window's place is the one its last configure event reported (kept by the toolkit): asking the
  // server each pass would cost three round trips for a window that has no frame of its own. Hidden, the toolkit
  // answers from the place it was asked for, without the server.
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface != nullptr && gtk_widget_get_mapped(widget)) {
    gdk_window_get_position(surface, &x, &y);
  } else {
    gtk_window_get_position(GTK_WINDOW(widget), &x, &y);
  }
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  const GdkRectangle primary = display::primary_geometry(gtk_widget_get_display(widget));
  return display::to_screens_space(GdkRectangle{x, y, width, height}, primary);
}

void GtkIslandWindow::set_frame(const ScreenFrame& frame) {
  GtkWidget* widget = window();
  if (widget == nullptr) return;
  const GdkRectangle primary = display::primary_geometry(gtk_widget_get_display(widget));
  const GdkRectangle r = display::to_gdk_space(frame, primary);
  frame_ = frame;
  // The size is the request, pinned by the hints so that neither the page nor the person changes it.
  gtk_widget_set_size_request(widget, r.width, r.height);
  GdkGeometry hints{};
  hints.min_width = hints.max_width = r.width;
  hints.min_height = hints.max_height = r.height;
  gtk_window_set_geometry_hints(GTK_WINDOW(widget), nullptr, &hints,
                                static_cast<GdkWindowHints>(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
  gtk_window_resize(GTK_WINDOW(widget), r.width, r.height);
  gtk_window_move(GTK_WINDOW(widget), r.x, r.y);
  apply_shape();
  if (ignores_) apply_input_shape();
}

void GtkIslandWindow::set_backdrop(const IslandBackdrop& backdrop) {
  backdrop_ = backdrop;
  apply_shape();
  if (GtkWidget* widget = window()) gtk_widget_queue_draw(widget);
}

// The window itself takes the outline's form: without a compositor that is all that gives the island its form,
// and with one it also cuts the frame a window manager draws around the window, which may paint itself opaque.
void GtkIslandWindow::apply_shape() {
  GtkWidget* widget = window();
  if (widget == nullptr || backdrop_.outline.empty() || !frame_) return;
  const int width = static_cast<int>(std::lround(frame_->width));
  const int height = static_cast<int>(std::lround(frame_->height));
  if (width <= 0 || height <= 0) return;
  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A1, width, height);
  cairo_t* cr = cairo_create(mask);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  trace_outline(cr, backdrop_, height);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_region_t* region = gdk_cairo_region_create_from_surface(mask);
  gtk_widget_shape_combine_region(widget, region);
  cairo_region_destroy(region);
  cairo_surface_destroy(mask);
}

bool GtkIslandWindow::visible() const {
  GtkWidget* widget = window();
  return widget != nullptr && gtk_widget_get_visible(widget);
}

void GtkIslandWindow::set_visible(bool visible) {
  GtkWidget* widget = window();
  if (widget == nullptr) return;
  if (visible) {
    gtk_widget_show(widget);
  } else {
    gtk_widget_hide(widget);
  }
}

void GtkIslandWindow::set_ignores_pointer(bool ignores) {
  ignores_ = ignores;
  apply_input_shape();
}

// Letting the pointer through keeps the island's own area, in the window's space (y down), so the X server
// tells of the pointer coming in over it; taking the pointer takes the whole window.
void GtkIslandWindow::apply_input_shape() {
  GtkWidget* widget = window();
  if (widget == nullptr) return;
  if (!ignores_) {
    set_input_region(widget, nullptr);
    return;
  }
  cairo_region_t* region = cairo_region_create();
  const std::optional<ScreenFrame> frame = frame_ ? frame_ : this->frame();
  if (pointer_area_ && frame) {
    const cairo_rectangle_int_t area{
        static_cast<int>(std::lround(pointer_area_->x - frame->x)),
        static_cast<int>(std::lround(frame->y + frame->height - pointer_area_->y - pointer_area_->height)),
        static_cast<int>(std::lround(pointer_area_->width)), static_cast<int>(std::lround(pointer_area_->height))};
    cairo_region_union_rectangle(region, &area);
  }
  set_input_region(widget, region);
  cairo_region_destroy(region);
}

void GtkIslandWindow::set_pointer_area(const std::optional<ScreenFrame>& area) {
  pointer_area_ = area;
  if (ignores_) apply_input_shape();
}

void GtkIslandWindow::on_pointer_entered(std::function<void()> entered) { entered_ = std::move(entered); }

// The window and its page both hear the pointer cross in (whichever of them the X server tells first).
void GtkIslandWindow::connect_entry(GtkWidget* widget) {
  gtk_widget_add_events(widget, GDK_ENTER_NOTIFY_MASK);
  enter_handler_ = g_signal_connect(widget, "enter-notify-event", G_CALLBACK(on_enter), &entered_);
  GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget));
  if (child == nullptr || child == enter_view_) return;
  if (enter_view_ != nullptr) {
    g_signal_handler_disconnect(enter_view_, view_enter_handler_);
    g_object_remove_weak_pointer(G_OBJECT(enter_view_), reinterpret_cast<gpointer*>(&enter_view_));
  }
  enter_view_ = child;
  g_object_add_weak_pointer(G_OBJECT(child), reinterpret_cast<gpointer*>(&enter_view_));
  gtk_widget_add_events(child, GDK_ENTER_NOTIFY_MASK);
  view_enter_handler_ = g_signal_connect(child, "enter-notify-event", G_CALLBACK(on_enter), &entered_);
}

}  // namespace tesmo::linux_platform
