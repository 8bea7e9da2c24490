#pragma once
// The default window icon on GTK 3: the stored 512 × 512 image handed to GTK for every window that sets no icon
// of its own, and written to each window's _NET_WM_ICON on X11. Main thread only.

typedef struct _GtkWidget GtkWidget;

namespace tesmo::linux_platform {

// Once at start-up, after GTK is initialised and before any window exists. The pixbuf reads the stored pixels
// in place; they live as long as the process.
void install_default_window_icon();

// GDK on X11 silently drops an icon list larger than 262,144 32-bit words, and 512 × 512 plus its two size words
// is just above that, so the window manager would see no icon at all. A window that GtkWindows builds therefore
// gets the property written directly once it is realized (GTK's own icon handling has run by then).
void write_window_icon_property(GtkWidget* window);

}  // namespace tesmo::linux_platform
