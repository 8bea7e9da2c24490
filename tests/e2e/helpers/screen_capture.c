// Writes the screen as a compositing manager left it, as a binary PPM on stdout. `xwd -root` cannot be used for
// that: reading the root with its inferiors makes the X server paint every window of a depth other than the
// screen's (the RGBA windows) into the picture itself, opaque, over what the compositor had blended. A copy of
// the root clipped by its children reads the screen's own pixels instead.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  const Window root = RootWindow(display, screen);
  const int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  const Pixmap copy = XCreatePixmap(display, root, width, height, DefaultDepth(display, screen));
  const GC gc = XCreateGC(display, copy, 0, NULL);  // ClipByChildren: the root's pixels only
  XCopyArea(display, root, copy, gc, 0, 0, width, height, 0, 0);
  XImage* image = XGetImage(display, copy, 0, 0, width, height, AllPlanes, ZPixmap);
  if (image == NULL) {
    fprintf(stderr, "the screen could not be read\n");
    return 1;
  }
  printf("P6\n%d %d\n255\n", width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      const unsigned char rgb[3] = {(unsigned char)(p >> 16), (unsigned char)(p >> 8), (unsigned char)p};
      fwrite(rgb, 1, 3, stdout);
    }
  }
  XDestroyImage(image);
  XFreeGC(display, gc);
  XFreePixmap(display, copy);
  XCloseDisplay(display);
  return 0;
}
