// The default window icon on a real X display (run under Xvfb): GTK holds a pixbuf over the stored pixels (no
// copy), and a realized window carries the full 512 × 512 image in _NET_WM_ICON, which GDK alone would drop.
// GoogleTest first: the X headers define macros (None, Bool) that its own names would clash with.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdint>

#include "linux/window_icon.hpp"
#include "manifest/window_icon.hpp"

namespace tesmo::linux_platform {
namespace {

TEST(DefaultWindowIcon, GtkUsesTheStoredPixelsAndTheWindowCarriesThemWhole) {
  // GTK is set up once a process (the suites share it; a second choice of backend would leak the first).
  if (gdk_display_get_default() == nullptr) gdk_set_allowed_backends("x11");
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display (run under xvfb-run)";
  install_default_window_icon();

  GList* icons = gtk_window_get_default_icon_list();
  ASSERT_EQ(g_list_length(icons), 1u);
  auto* pixbuf = static_cast<GdkPixbuf*>(icons->data);
  EXPECT_EQ(gdk_pixbuf_get_width(pixbuf), 512);
  EXPECT_EQ(gdk_pixbuf_get_height(pixbuf), 512);
  EXPECT_TRUE(gdk_pixbuf_get_has_alpha(pixbuf));
  EXPECT_EQ(gdk_pixbuf_read_pixels(pixbuf), manifest::window_icon_rgba().data()) << "the pixels were copied";
  g_list_free(icons);

  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  g_signal_connect_after(window, "realize", G_CALLBACK(write_window_icon_property), nullptr);
  gtk_widget_realize(window);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_window_get_display(gdk_window));

  Atom type = 0;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(display, GDK_WINDOW_XID(gdk_window), XInternAtom(display, "_NET_WM_ICON", False), 0,
                               1L << 20, False, XA_CARDINAL, &type, &format, &count, &after, &data),
            Success);
  ASSERT_NE(data, nullptr);
  const auto* words = reinterpret_cast<const unsigned long*>(data);
  EXPECT_EQ(format, 32);
  ASSERT_EQ(count, 2u + 512u * 512u);
  EXPECT_EQ(words[0], 512u);
  EXPECT_EQ(words[1], 512u);
  EXPECT_EQ(words[2], 0u) << "the top-left corner is transparent";
  // Xlib hands format-32 items back as C longs, sign-extended: the pixel is the low 32 bits.
  EXPECT_EQ(static_cast<std::uint32_t>(words[2 + 400 * 512 + 256]), 0xFF000000u) << "the head is opaque black, as ARGB";
  XFree(data);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace tesmo::linux_platform
