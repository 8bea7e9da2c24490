#include "linux/gtk_rest_presentation.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkkeysyms.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "linux/gdk_screens.hpp"
#include "runtime/local_trace.hpp"

namespace tesmo::linux_platform {

namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_X11_DISPLAY(display) ? gdk_x11_display_get_xdisplay(display) : nullptr;
}

std::vector<unsigned long> window_property(Display* dpy, Window window, const char* name, Atom type) {
  std::vector<unsigned long> values;
  Atom actual = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  const int status = XGetWindowProperty(dpy, window, XInternAtom(dpy, name, False), 0, 64, False, type, &actual,
                                        &format, &count, &after, &data);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (status == Success && data != nullptr && format == 32) {
    auto* longs = reinterpret_cast<unsigned long*>(data);
    values.assign(longs, longs + count);
  }
  if (data != nullptr) XFree(data);
  return values;
}

Window active_window(Display* dpy) {
  auto values = window_property(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  return values.empty() ? None : static_cast<Window>(values.front());
}

bool has_fullscreen_state(Display* dpy, Window window) {
  const Atom fullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
  for (unsigned long atom : window_property(dpy, window, "_NET_WM_STATE", XA_ATOM)) {
    if (atom == fullscreen) return true;
  }
  return false;
}

// Asks the window manager to activate the window, as a pager would (source 2); a window that is gone is ignored.
void activate_window(Display* dpy, Window window) {
  if (window == None) return;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;
  event.xclient.data.l[1] = CurrentTime;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(dpy);
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
}

bool is_our_window(Window window) {
  bool ours = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr; it = it->next) {
    GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(it->data));
    if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window) && gdk_x11_window_get_xid(gdk_window) == window) ours = true;
  }
  g_list_free(toplevels);
  return ours;
}

struct Frame {
  int x = 0, y = 0, width = 0, height = 0;
};

std::optional<Frame> server_frame(Display* dpy, Window window) {
  Window root = None, child = None;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  gdk_x11_display_error_trap_push(gdk_display_get_default());
  bool ok = XGetGeometry(dpy, window, &root, &x, &y, &width, &height, &border, &depth) != 0 &&
            XTranslateCoordinates(dpy, window, root, 0, 0, &x, &y, &child) != 0;
  gdk_x11_display_error_trap_pop_ignored(gdk_display_get_default());
  if (!ok) return std::nullopt;
  return Frame{x, y, static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

struct GtkRestPresentation::Session {
  GtkWidget* window = nullptr;  // cleared by GTK when the widget goes
  ExitHandler on_exit;
  Done done;  // until the result was checked
  Frame screen;  // the monitor in X pixels
  int display = 0;
  int scale = 1;
  Window previous = None;
  bool up = false;
  gulong state_handler = 0;
  gulong key_handler = 0;
  gulong monitors_handler = 0;
  gulong size_handler = 0;
  guint check_source = 0;
  GDBusConnection* system_bus = nullptr;
  GDBusConnection* session_bus = nullptr;
  guint logind_subscription = 0;
  guint saver_subscription = 0;
  std::string session_path;

  void disconnect() {
    if (check_source != 0) g_source_remove(check_source);
    check_source = 0;
    if (window != nullptr) {
      if (state_handler != 0) g_signal_handler_disconnect(window, state_handler);
      if (key_handler != 0) g_signal_handler_disconnect(window, key_handler);
    }
    state_handler = key_handler = 0;
    GdkScreen* gdk_screen = gdk_screen_get_default();
    if (monitors_handler != 0) g_signal_handler_disconnect(gdk_screen, monitors_handler);
    if (size_handler != 0) g_signal_handler_disconnect(gdk_screen, size_handler);
    monitors_handler = size_handler = 0;
    if (logind_subscription != 0) g_dbus_connection_signal_unsubscribe(system_bus, logind_subscription);
    if (saver_subscription != 0) g_dbus_connection_signal_unsubscribe(session_bus, saver_subscription);
    logind_subscription = saver_subscription = 0;
  }
};

namespace {

using Session = GtkRestPresentation::Session;

void raise_exit(Session* session, RestExitCause cause) {
  if (session->up && session->on_exit) session->on_exit(cause);
}

gboolean on_key_press(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  const guint state = event->state;
  const bool held = (state & GDK_CONTROL_MASK) != 0 && (state & GDK_MOD1_MASK) != 0 &&
                    (state & (GDK_SUPER_MASK | GDK_MOD4_MASK)) != 0;
  if (!held) return FALSE;  // plain Escape belongs to the page
  raise_exit(static_cast<Session*>(data), RestExitCause::shortcut);
  return TRUE;
}

void on_monitors_changed(GdkScreen*, gpointer data) {
  raise_exit(static_cast<Session*>(data), RestExitCause::display_changed);
}

void on_logind_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer data) {
  const gchar* interface = nullptr;
  GVariant* changed = nullptr;
  GVariant* invalidated = nullptr;
  g_variant_get(parameters, "(&s@a{sv}@as)", &interface, &changed, &invalidated);
  gboolean active = TRUE;
  const bool reported = g_strcmp0(interface, "org.freedesktop.login1.Session") == 0 &&
                        g_variant_lookup(changed, "Active", "b", &active);
  g_variant_unref(changed);
  g_variant_unref(invalidated);
  if (reported && !active) raise_exit(static_cast<Session*>(data), RestExitCause::session_inactive);
}

void on_saver_active(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                     gpointer data) {
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean active = FALSE;
  g_variant_get(parameters, "(b)", &active);
  if (active) raise_exit(static_cast<Session*>(data), RestExitCause::screens_slept);
}

std::string frame_text(const std::optional<Frame>& frame) {
  return frame ? fmt::format("{},{},{}x{}", frame->x, frame->y, frame->width, frame->height) : "none";
}

}  // namespace

// The buses are taken once; a missing bus leaves its observer out. The logind session is asked for without
// waiting: an answer that has not come by the first break only leaves that observer out.
GtkRestPresentation::GtkRestPresentation(GtkWindows& windows) : windows_(windows) {
  cancellable_ = g_cancellable_new();
  system_bus_ = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  session_bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (system_bus_ == nullptr) return;
  g_dbus_connection_call(
      system_bus_, "org.freedesktop.login1", "/org/freedesktop/login1", "org.freedesktop.login1.Manager",
      "GetSessionByPID", g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
      G_DBUS_CALL_FLAGS_NONE, 2000, cancellable_,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
        if (reply == nullptr) return;  // also when cancelled: `data` may be gone
        const gchar* path = nullptr;
        g_variant_get(reply, "(&o)", &path);
        static_cast<GtkRestPresentation*>(data)->session_path_ = path;
        g_variant_unref(reply);
      },
      this);
}

GtkRestPresentation::~GtkRestPresentation() {
  exit();
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  if (system_bus_ != nullptr) g_object_unref(system_bus_);
  if (session_bus_ != nullptr) g_object_unref(session_bus_);
}

void GtkRestPresentation::enter(std::string_view label, ExitHandler on_exit, Done done) {
  if (session_) exit();
  GtkWidget* window = windows_.widget(label);
  if (window == nullptr) {
    done(std::unexpected(std::string("rest_host_unavailable")));
    return;
  }
  GdkDisplay* display = gtk_widget_get_display(window);
  Display* dpy = x_display();
  GdkMonitor* monitor = display::pointer_screen(display);
  if (monitor == nullptr || dpy == nullptr) {
    done(std::unexpected(std::string("rest_screen_unavailable")));
    return;
  }
  GdkRectangle geometry;
  gdk_monitor_get_geometry(monitor, &geometry);

  session_ = std::make_unique<Session>();
  Session* s = session_.get();
  s->window = window;
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&s->window));
  s->on_exit = std::move(on_exit);
  s->done = std::move(done);
  s->scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
  s->screen = Frame{geometry.x * s->scale, geometry.y * s->scale, geometry.width * s->scale, geometry.height * s->scale};
  s->display = static_cast<int>(display::display_id(display, monitor));
  s->previous = active_window(dpy);

  GtkWindow* w = GTK_WINDOW(window);
  gtk_window_set_decorated(w, FALSE);
  gtk_window_set_keep_above(w, TRUE);
  // Placed at the monitor's geometry first: without a window manager nothing else would cover the screen.
  gtk_window_move(w, geometry.x, geometry.y);
  gtk_window_resize(w, geometry.width, geometry.height);
  gtk_window_fullscreen_on_monitor(w, gdk_display_get_default_screen(display), s->display - 1);
  gtk_widget_show_all(window);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  guint32 time = gdk_window != nullptr ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME;
  gtk_window_present_with_time(w, time);

  // Checked when the window state reports full screen (after the configure that comes with it), or after the
  // bounded wait in any case; never by iterating the loop here.
  s->state_handler = g_signal_connect(
      window, "window-state-event", G_CALLBACK(+[](GtkWidget*, GdkEventWindowState* event, gpointer data) -> gboolean {
        auto* self = static_cast<GtkRestPresentation*>(data);
        if (self->session_ && self->session_->done && (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0 &&
            self->session_->check_source != 0) {
          g_source_remove(self->session_->check_source);
          self->session_->check_source = g_timeout_add(50, +[](gpointer data) -> gboolean {
            auto* self = static_cast<GtkRestPresentation*>(data);
            if (self->session_) self->session_->check_source = 0;
            self->check();
            return G_SOURCE_REMOVE;
          }, self);
        }
        return FALSE;
      }),
      this);
  s->check_source = g_timeout_add(kValidationWaitMs, +[](gpointer data) -> gboolean {
    auto* self = static_cast<GtkRestPresentation*>(data);
    if (self->session_) self->session_->check_source = 0;
    self->check();
    return G_SOURCE_REMOVE;
  }, this);
}

void GtkRestPresentation::check() {
  Session* s = session_.get();
  if (s == nullptr || !s->done) return;
  Display* dpy = x_display();
  std::optional<Frame> frame;
  bool decorated = true;
  if (s->window != nullptr && dpy != nullptr) {
    decorated = gtk_window_get_decorated(GTK_WINDOW(s->window)) != FALSE;
    if (GdkWindow* gdk_window = gtk_widget_get_window(s->window)) frame = server_frame(dpy, gdk_x11_window_get_xid(gdk_window));
  }
  auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
  const bool valid = frame && !decorated && near(frame->x, s->screen.x) && near(frame->y, s->screen.y) &&
                     near(frame->width, s->screen.width) && near(frame->height, s->screen.height);
  local_trace::event("rest_native_fullscreen",
                     fmt::format("entered=true valid={} display={} frame={} screen={} scale={} style={}", valid,
                                 s->display, frame_text(frame), frame_text(s->screen), s->scale,
                                 decorated ? "decorated" : "undecorated"));
  Done done = std::move(s->done);
  s->done = nullptr;
  if (!valid) {
    exit();
    done(std::unexpected(std::string("rest_native_fullscreen_unavailable")));
    return;
  }
  if (s->state_handler != 0 && s->window != nullptr) g_signal_handler_disconnect(s->window, s->state_handler);
  s->state_handler = 0;

  s->key_handler = g_signal_connect(s->window, "key-press-event", G_CALLBACK(on_key_press), s);
  GdkScreen* screen = gdk_screen_get_default();
  s->monitors_handler = g_signal_connect(screen, "monitors-changed", G_CALLBACK(on_monitors_changed), s);
  s->size_handler = g_signal_connect(screen, "size-changed", G_CALLBACK(on_monitors_changed), s);
  s->system_bus = system_bus_;
  s->session_bus = session_bus_;
  if (s->system_bus != nullptr && !session_path_.empty()) {
    s->logind_subscription = g_dbus_connection_signal_subscribe(
        s->system_bus, "org.freedesktop.login1", "org.freedesktop.DBus.Properties", "PropertiesChanged",
        session_path_.c_str(), nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_logind_properties, s, nullptr);
  }
  if (s->session_bus != nullptr) {
    s->saver_subscription =
        g_dbus_connection_signal_subscribe(s->session_bus, nullptr, "org.freedesktop.ScreenSaver", "ActiveChanged",
                                           nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_saver_active, s, nullptr);
  }
  s->up = true;
  gtk_window_set_title(GTK_WINDOW(s->window), gtk_window_get_title(GTK_WINDOW(s->window)));
  GdkWindow* gdk_window = gtk_widget_get_window(s->window);
  gtk_window_present_with_time(GTK_WINDOW(s->window),
                               gdk_window != nullptr ? gdk_x11_get_server_time(gdk_window) : GDK_CURRENT_TIME);
  local_trace::event("rest_native_presentation",
                     fmt::format("options={} key={} active={}", presentation_options(),
                                 gtk_window_is_active(GTK_WINDOW(s->window)) != FALSE, application_active()));
  done({});
}

void GtkRestPresentation::exit() {
  if (!session_) return;
  std::unique_ptr<Session> s = std::move(session_);
  s->disconnect();
  if (s->window != nullptr) {
    gtk_window_unfullscreen(GTK_WINDOW(s->window));
    gtk_window_set_keep_above(GTK_WINDOW(s->window), FALSE);
    g_object_remove_weak_pointer(G_OBJECT(s->window), reinterpret_cast<gpointer*>(&s->window));
  }
  // Also one of ours (the main window): what was active before the break is active after it.
  if (Display* dpy = x_display(); dpy != nullptr && s->previous != None) activate_window(dpy, s->previous);
  local_trace::event("rest_native_exit", fmt::format("system_options={}", presentation_options()));
  // A check still waiting drops its answer: the caller's channel then closes.
}

bool GtkRestPresentation::application_active() const {
  bool active = false;
  GList* toplevels = gtk_window_list_toplevels();
  for (GList* it = toplevels; it != nullptr; it = it->next) {
    if (gtk_window_is_active(GTK_WINDOW(it->data))) active = true;
  }
  g_list_free(toplevels);
  return active;
}

int GtkRestPresentation::screen_count() const {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr ? gdk_display_get_n_monitors(display) : 0;
}

std::uint32_t GtkRestPresentation::presentation_options() const {
  if (session_ && session_->up) return kPresentationHideDock | kPresentationHideMenuBar;
  Display* dpy = x_display();
  if (dpy == nullptr) return 0;
  const std::uint64_t generation = watch_.generation();
  if (generation != full_screen_generation_) {
    const Window active = active_window(dpy);
    const bool other = active != None && !is_our_window(active);
    // Heard of before its state is read, so a change after the reading moves the generation again.
    if (other) watch_.watch(active);
    other_full_screen_ = other && has_fullscreen_state(dpy, active);
    full_screen_generation_ = generation;
  }
  return other_full_screen_ ? kPresentationFullScreen : 0;
}

}  // namespace tesmo::linux_platform
