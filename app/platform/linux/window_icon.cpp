#include "linux/window_icon.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "manifest/window_icon.hpp"

namespace tesmo::linux_platform {

namespace {

// The pixels are read only while a window is realized (GTK's icon list, then the property below). Between
// windows their pages are handed back: they are clean pages of the program file, so the kernel drops them from
// this process (about 1 MiB that would stay resident for nothing) and maps them again from the file's cached
// pages on the next read.
void release_icon_pages(std::span<const std::uint8_t> pixels) {
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto begin = reinterpret_cast<std::uintptr_t>(pixels.data());
  const std::uintptr_t first = (begin + page - 1) / page * page;          // whole pages inside the pixels only
  const std::uintptr_t last = (begin + pixels.size()) / page * page;
  if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

}  // namespace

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
  const Window xid = GDK_WINDOW_XID(gdk_window);
  const Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_WM_ICON");

  // Width, height, then one ARGB word a pixel (straight alpha, rows from the top); Xlib takes format-32 items as
  // C longs. The property is written in slices through a small buffer: no 2 MiB copy of the image, and every
  // request stays far below the server's smallest request limit. The window is realized but not mapped yet, so
  // no window manager reads the property before it is whole.
  const auto rgba = manifest::window_icon_rgba();
  constexpr std::size_t kArea = std::size_t{manifest::kWindowIconSize} * manifest::kWindowIconSize;
  constexpr std::size_t kSlice = 4096;
  std::array<unsigned long, kSlice> words;
  gdk_x11_display_error_trap_push(display);
  words[0] = words[1] = manifest::kWindowIconSize;
  XChangeProperty(xdisplay, xid, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(words.data()), 2);
  for (std::size_t first = 0; first < kArea; first += kSlice) {
    const std::size_t count = std::min(kSlice, kArea - first);
    for (std::size_t i = 0; i < count; ++i) {
      const std::uint8_t* p = rgba.data() + (first + i) * 4;
      words[i] = (static_cast<unsigned long>(p[3]) << 24) | (static_cast<unsigned long>(p[0]) << 16) |
                 (static_cast<unsigned long>(p[1]) << 8) | static_cast<unsigned long>(p[2]);
    }
    XChangeProperty(xdisplay, xid, property, XA_CARDINAL, 32, PropModeAppend,
                    reinterpret_cast<const unsigned char*>(words.data()), static_cast<int>(count));
  }
  gdk_x11_display_error_trap_pop_ignored(display);
  release_icon_pages(rgba);
}

}  // namespace tesmo::linux_platform
