#include "linux/gdk_screens.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace tesmo::display {

namespace {

bool holds(const GdkRectangle& r, int x, int y) {
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

GdkMonitor* primary_monitor(GdkDisplay* display) {
  if (GdkMonitor* primary = gdk_display_get_primary_monitor(display)) return primary;
  return gdk_display_get_n_monitors(display) > 0 ? gdk_display_get_monitor(display, 0) : nullptr;
}

}  // namespace

GdkMonitor* pointer_screen(GdkDisplay* display) {
  if (display == nullptr) return nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(display);
  GdkDevice* pointer = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  if (pointer != nullptr) {
    int x = 0, y = 0;
    gdk_device_get_position(pointer, nullptr, &x, &y);
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
      GdkMonitor* monitor = gdk_display_get_monitor(display, i);
      GdkRectangle geometry;
      gdk_monitor_get_geometry(monitor, &geometry);
      if (holds(geometry, x, y)) return monitor;
    }
  }
  return primary_monitor(display);
}

std::uint32_t display_id(GdkDisplay* display, GdkMonitor* monitor) {
  if (display == nullptr || monitor == nullptr) return 0;
  for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
    if (gdk_display_get_monitor(display, i) == monitor) return static_cast<std::uint32_t>(i) + 1;
  }
  return 0;
}

GdkRectangle primary_geometry(GdkDisplay* display) {
  GdkRectangle geometry{0, 0, 0, 0};
  if (GdkMonitor* primary = display != nullptr ? primary_monitor(display) : nullptr) {
    gdk_monitor_get_geometry(primary, &geometry);
  }
  return geometry;
}

ScreenFrame to_screens_space(const GdkRectangle& rect, const GdkRectangle& primary) {
  const double top = primary.y + primary.height;
  return ScreenFrame{static_cast<double>(rect.x), top - (rect.y + rect.height), static_cast<double>(rect.width),
                     static_cast<double>(rect.height)};
}

GdkRectangle to_gdk_space(const ScreenFrame& frame, const GdkRectangle& primary) {
  const double top = primary.y + primary.height;
  return GdkRectangle{static_cast<int>(frame.x), static_cast<int>(top - (frame.y + frame.height)),
                      static_cast<int>(frame.width), static_cast<int>(frame.height)};
}

}  // namespace tesmo::display

namespace tesmo::linux_platform {

namespace {

bool contains_word(const char* text, std::string_view word) {
  if (text == nullptr) return false;
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(word) != std::string::npos;
}

}  // namespace

GdkScreens::GdkScreens() {
  settings_ = gtk_settings_get_default();
  if (settings_ == nullptr) return;
  g_object_ref(settings_);
  auto changed = +[](GObject*, GParamSpec*, gpointer data) {
    auto* self = static_cast<GdkScreens*>(data);
    self->read_preferences();
    if (self->active_) self->active_();
  };
  handlers_[0] = g_signal_connect(settings_, "notify::gtk-theme-name", G_CALLBACK(changed), this);
  handlers_[1] = g_signal_connect(settings_, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(changed), this);
  handlers_[2] = g_signal_connect(settings_, "notify::gtk-enable-animations", G_CALLBACK(changed), this);
  read_preferences();
}

GdkScreens::~GdkScreens() {
  if (xi_opcode_ >= 0) gdk_window_remove_filter(nullptr, &GdkScreens::filter_raw_input, this);
  if (screen_handler_ != 0) g_signal_handler_disconnect(gdk_screen_get_default(), screen_handler_);
  if (settings_ == nullptr) return;
  for (unsigned long handler : handlers_) {
    if (handler != 0) g_signal_handler_disconnect(settings_, handler);
  }
  g_object_unref(settings_);
}

void GdkScreens::read_preferences() {
  gchar* theme = nullptr;
  gboolean prefer_dark = FALSE;
  gboolean animations = TRUE;
  g_object_get(settings_, "gtk-theme-name", &theme, "gtk-application-prefer-dark-theme", &prefer_dark,
               "gtk-enable-animations", &animations, nullptr);
  preferences_.dark_appearance = prefer_dark != FALSE || contains_word(theme, "dark");
  preferences_.increase_contrast = contains_word(theme, "highcontrast") || contains_word(theme, "high contrast");
  preferences_.reduce_motion = animations == FALSE;
  preferences_.reduce_transparency = false;
  preferences_.native_glass_available = false;
  g_free(theme);
}

std::optional<std::size_t> GdkScreens::read_screens(std::vector<ScreenDescription>& out) const {
  const std::uint64_t generation = watch_.generation();
  if (generation != kept_generation_) {
    kept_main_ = read_monitors(kept_);
    kept_generation_ = generation;
  }
  out.assign(kept_.begin(), kept_.end());
  return kept_main_;
}

std::optional<std::size_t> GdkScreens::read_monitors(std::vector<ScreenDescription>& out) const {
  GdkDisplay* display = gdk_display_get_default();
  const int count = display != nullptr ? gdk_display_get_n_monitors(display) : 0;
  out.resize(static_cast<std::size_t>(std::max(count, 0)));
  if (count <= 0) return std::nullopt;
  const GdkRectangle primary = display::primary_geometry(display);
  GdkMonitor* main = gdk_display_get_primary_monitor(display);
  std::optional<std::size_t> main_index;
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle geometry, workarea;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &workarea);
    ScreenDescription& screen = out[static_cast<std::size_t>(i)];
    screen = ScreenDescription{};
    screen.display_id = static_cast<std::uint32_t>(i) + 1;
    screen.frame = display::to_screens_space(geometry, primary);
    screen.visible_frame = display::to_screens_space(workarea, primary);
    if (monitor == main) main_index = static_cast<std::size_t>(i);
  }
  return main_index ? main_index : std::optional<std::size_t>(0);
}

std::optional<PointerReading> GdkScreens::pointer() const {
  GdkDisplay* display = gdk_display_get_default();
  GdkSeat* seat = display != nullptr ? gdk_display_get_default_seat(display) : nullptr;
  GdkDevice* device = seat != nullptr ? gdk_seat_get_pointer(seat) : nullptr;
  GdkWindow* root = display != nullptr ? gdk_screen_get_root_window(gdk_display_get_default_screen(display)) : nullptr;
  if (device == nullptr || root == nullptr) return std::nullopt;
  int x = 0, y = 0;
  GdkModifierType mask{};
  gdk_window_get_device_position(root, device, &x, &y, &mask);
  const GdkRectangle primary = display::primary_geometry(display);
  constexpr unsigned kButtons = GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK |
                                GDK_BUTTON5_MASK;
  // The centre of the pixel the pointer is on, so that its row and column count as inside the windows there.
  return PointerReading{x + 0.5, primary.y + primary.height - (y + 0.5), (mask & kButtons) != 0};
}

DisplayPreferences GdkScreens::preferences() const { return preferences_; }

void GdkScreens::on_activity(std::function<void()> active) {
  active_ = std::move(active);
  if (!active_) return;
  if (screen_handler_ == 0) {
    if (GdkScreen* screen = gdk_screen_get_default()) {
      screen_handler_ = g_signal_connect(screen, "monitors-changed", G_CALLBACK(+[](GdkScreen*, gpointer data) {
                                           auto* self = static_cast<GdkScreens*>(data);
                                           if (self->active_) self->active_();
                                         }),
                                         this);
    }
  }
  if (xi_opcode_ < 0) select_raw_input();
}

void GdkScreens::select_raw_input() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return;
  Display* x = gdk_x11_display_get_xdisplay(display);
  int opcode = 0, event = 0, error = 0;
  if (!XQueryExtension(x, "XInputExtension", &opcode, &event, &error)) return;
  // Raw events are the whole server's input as it comes from the devices: they reach us whichever window the
  // pointer is over, and only the fact that something happened is used.
  unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
  XISetMask(mask, XI_RawMotion);
  XISetMask(mask, XI_RawButtonPress);
  XISetMask(mask, XI_RawButtonRelease);
  XISetMask(mask, XI_RawKeyPress);
  XIEventMask selection{XIAllMasterDevices, static_cast<int>(sizeof(mask)), mask};
  gdk_x11_display_error_trap_push(display);
  XISelectEvents(x, DefaultRootWindow(x), &selection, 1);
  if (gdk_x11_display_error_trap_pop(display) != 0) return;
  xi_opcode_ = opcode;
  gdk_window_add_filter(nullptr, &GdkScreens::filter_raw_input, this);
}

GdkFilterReturn GdkScreens::filter_raw_input(GdkXEvent* xevent, GdkEvent*, gpointer data) {
  auto* self = static_cast<GdkScreens*>(data);
  const auto* event = static_cast<const XEvent*>(xevent);
  if (event->type != GenericEvent || event->xcookie.extension != self->xi_opcode_) return GDK_FILTER_CONTINUE;
  switch (event->xcookie.evtype) {
    case XI_RawMotion:
    case XI_RawButtonPress:
    case XI_RawButtonRelease:
    case XI_RawKeyPress:
      if (self->active_) self->active_();
      return GDK_FILTER_REMOVE;  // nobody else asked for them
    default:
      return GDK_FILTER_CONTINUE;
  }
}

}  // namespace tesmo::linux_platform
