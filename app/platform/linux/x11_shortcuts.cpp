#include "linux/x11_shortcuts.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdk.h>
#include <gdk/gdkx.h>

#include <array>

#include "linux/x11_key_table.hpp"
#include "shell/shortcuts/accelerator.hpp"

namespace tesmo::linux_platform {

namespace {

Display* x_display() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
  return GDK_DISPLAY_XDISPLAY(display);
}

// The modifier bit that Num Lock sets on this keyboard (Mod2 on nearly every layout).
unsigned num_lock_mask(Display* dpy) {
  unsigned mask = 0;
  const KeyCode num_lock = XKeysymToKeycode(dpy, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(dpy);
  if (map != nullptr) {
    for (int mod = 0; mod < 8 && num_lock != 0; ++mod) {
      for (int k = 0; k < map->max_keypermod; ++k) {
        if (map->modifiermap[mod * map->max_keypermod + k] == num_lock) mask = 1u << mod;
      }
    }
    XFreeModifiermap(map);
  }
  return mask == 0 ? Mod2Mask : mask;
}

std::array<unsigned, 4> lock_variants(Display* dpy) {
  const unsigned num = num_lock_mask(dpy);
  return {0u, LockMask, num, LockMask | num};
}

GdkFilterReturn key_filter(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  auto* event = static_cast<XEvent*>(xevent);
  if (event->type != KeyPress) return GDK_FILTER_CONTINUE;
  const bool ours = static_cast<X11Shortcuts*>(self)->handle_key_press(event->xkey.keycode, event->xkey.state);
  return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

constexpr unsigned kAcceleratorMask = ShiftMask | ControlMask | Mod1Mask | Mod4Mask;

const char* x_error_name(int code) {
  switch (code) {
    case BadAccess: return "BadAccess";
    case BadValue: return "BadValue";
    case BadWindow: return "BadWindow";
    default: return "X error";
  }
}

}  // namespace

X11Shortcuts::X11Shortcuts() = default;

X11Shortcuts::~X11Shortcuts() {
  for (const auto& grab : grabs_) ungrab(grab);
  if (filter_installed_) {
    gdk_window_remove_filter(gdk_get_default_root_window(), key_filter,
                             this);
  }
}

std::expected<X11Shortcuts::Resolved, std::string> X11Shortcuts::resolve(const std::string& accelerator) const {
  auto parsed = parse_accelerator(accelerator);
  if (!parsed) return std::unexpected(parsed.error());
  Display* dpy = x_display();
  if (dpy == nullptr) return std::unexpected(std::string("global shortcuts need an X11 display"));
  Resolved r;
  r.canonical = canonical_accelerator(*parsed);
  if (parsed->modifiers & kModShift) r.modifiers |= ShiftMask;
  if (parsed->modifiers & kModControl) r.modifiers |= ControlMask;
  if (parsed->modifiers & kModAlt) r.modifiers |= Mod1Mask;
  if (parsed->modifiers & kModSuper) r.modifiers |= Mod4Mask;
  r.keysym = keysym_for_code(parsed->code);
  if (r.keysym == NoSymbol) return std::unexpected("the X keyboard has no key named " + parsed->code);
  r.keycode = XKeysymToKeycode(dpy, r.keysym);
  if (r.keycode == 0) return std::unexpected("the current keyboard layout has no key for " + parsed->code);
  return r;
}

std::vector<X11Shortcuts::Grab>::iterator X11Shortcuts::find(unsigned modifiers, unsigned long keysym) {
  for (auto it = grabs_.begin(); it != grabs_.end(); ++it) {
    if (it->modifiers == modifiers && it->keysym == keysym) return it;
  }
  return grabs_.end();
}

std::expected<void, std::string> X11Shortcuts::register_shortcut(const std::string& accelerator,
                                                                 std::function<void()> on_press) {
  auto r = resolve(accelerator);
  if (!r) return std::unexpected(r.error());
  if (find(r->modifiers, r->keysym) != grabs_.end()) {
    return std::unexpected("accelerator already registered: " + r->canonical);
  }
  GdkDisplay* display = gdk_display_get_default();
  Display* dpy = GDK_DISPLAY_XDISPLAY(display);
  const Window root = DefaultRootWindow(dpy);
  gdk_x11_display_error_trap_push(display);
  for (unsigned variant : lock_variants(dpy)) {
    XGrabKey(dpy, static_cast<int>(r->keycode), r->modifiers | variant, root, False, GrabModeAsync, GrabModeAsync);
  }
  XSync(dpy, False);
  if (const int error = gdk_x11_display_error_trap_pop(display); error != 0) {
    // Part of the grab may have been made before the refusal: take back whatever we hold of it.
    gdk_x11_display_error_trap_push(display);
    for (unsigned variant : lock_variants(dpy)) XUngrabKey(dpy, static_cast<int>(r->keycode), r->modifiers | variant, root);
    XSync(dpy, False);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (error == BadAccess) {
      return std::unexpected("the X server refused the key grab for " + r->canonical +
                             " (BadAccess: another program holds it)");
    }
    return std::unexpected("the X server refused the key grab for " + r->canonical + " (" + x_error_name(error) + ")");
  }
  if (!filter_installed_) {
    gdk_window_add_filter(gdk_get_default_root_window(), key_filter, this);
    filter_installed_ = true;
  }
  grabs_.push_back(Grab{r->modifiers, r->keysym, r->keycode, r->canonical, std::move(on_press)});
  return {};
}

void X11Shortcuts::ungrab(const Grab& grab) {
  GdkDisplay* display = gdk_display_get_default();
  Display* dpy = x_display();
  if (dpy == nullptr) return;
  gdk_x11_display_error_trap_push(display);
  for (unsigned variant : lock_variants(dpy)) {
    XUngrabKey(dpy, static_cast<int>(grab.keycode), grab.modifiers | variant, DefaultRootWindow(dpy));
  }
  XSync(dpy, False);
  gdk_x11_display_error_trap_pop_ignored(display);
}

std::expected<void, std::string> X11Shortcuts::unregister_shortcut(const std::string& accelerator) {
  auto r = resolve(accelerator);
  if (!r) return std::unexpected(r.error());
  auto it = find(r->modifiers, r->keysym);
  if (it == grabs_.end()) return std::unexpected("accelerator not registered: " + r->canonical);
  ungrab(*it);
  grabs_.erase(it);
  return {};
}

bool X11Shortcuts::is_registered(const std::string& accelerator) const {
  auto r = resolve(accelerator);
  if (!r) return false;
  for (const auto& grab : grabs_) {
    if (grab.modifiers == r->modifiers && grab.keysym == r->keysym) return true;
  }
  return false;
}

bool X11Shortcuts::handle_key_press(unsigned keycode, unsigned state) {
  const unsigned modifiers = state & kAcceleratorMask;
  for (const auto& grab : grabs_) {
    if (grab.keycode == keycode && grab.modifiers == modifiers) {
      // A copy: the handler may change the registrations.
      auto handler = grab.on_press;
      if (handler) handler();
      return true;
    }
  }
  return false;
}

}  // namespace tesmo::linux_platform
