#include "linux/window_icon.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include "manifest/window_icon.hpp"

namespace tesmo::linux_platform {

void install_default_window_icon() {
  const auto pixels = manifest::window_icon_rgba();
  // No copy and no destroy function: the pixels are the program's own read-only data, and nothing in GTK writes
  // to an icon pixbuf (scaled forms are new pixbufs).
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(const_cast<guchar*>(pixels.data()), GDK_COLORSPACE_RGB, TRUE, 8,
                                               manifest::kWindowIconSize, manifest::kWindowIconSize,
                                               manifest::kWindowIconSize * 4, nullptr, nullptr);
  if (pixbuf == nullptr) return;
  gtk_window_set_default_icon(pixbuf);  // GTK keeps its own reference
  g_object_unref(pixbuf);
}

void write_window_icon_property(GtkWidget* window) {
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  if (gdk_window == nullptr || !GDK_IS_X11_WINDOW(gdk_window)) return;
  GdkDisplay* display = gdk_window_get_display(gdk_window);
  Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);

  constexpr std::size_t kArea = std::size_t{manifest::kWindowIconSize} * manifest::kWindowIconSize;
  // The request holds the pixels, the two size words and the request's own header; without the big-requests
  // extension the server's limit is far smaller and the window keeps what GTK set.
  const long limit = XExtendedMaxRequestSize(xdisplay) != 0 ? XExtendedMaxRequestSize(xdisplay) : XMaxRequestSize(xdisplay);
  if (limit < static_cast<long>(kArea + 2 + 16)) return;

  // Format-32 property data is passed to Xlib as C longs: width, height, then one ARGB word a pixel
  // (straight alpha, rows from the top).
  const auto rgba = manifest::window_icon_rgba();
  std::vector<unsigned long> data;
  data.reserve(kArea + 2);
  data.push_back(manifest::kWindowIconSize);
  data.push_back(manifest::kWindowIconSize);
  for (std::size_t i = 0; i < kArea; ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    data.push_back((static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                   (static_cast<unsigned long>(p[1]) << 8) | static_cast<unsigned long>(p[2]));
  }
  gdk_x11_display_error_trap_push(display);
  XChangeProperty(xdisplay, GDK_WINDOW_XID(gdk_window), gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON"),
                  XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(data.data()),
                  static_cast<int>(data.size()));
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace tesmo::linux_platform
