/* Times one hover of the island as the screen shows it (run by bench/island_peek.mjs). Reads a rectangle of the
 * screen, moves the pointer to (x, y) as `xdotool mousemove` does, then reads the rectangle again every
 * millisecond until the hover preview is painted or `timeout` ms passed. Prints one line:
 *   "moved <wall ms>  frame <ms>  peek <ms>"
 * with the wall-clock moment of the move (milliseconds since the epoch, fractional) and, counted from it, the
 * first change of any pixel in the rectangle (the island's window grew) and the first moment that at least
 * `min_text` pixels are light where they were not (the preview's text is drawn); -1 for what was not seen.
 * Without a compositing manager the root window's pixels are what the screen shows.
 *
 * Usage: island_peek_probe x y rect_x rect_y rect_w rect_h [timeout_ms] [min_text] */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double wall_ms(void) {
  struct timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

static int light(unsigned long p) { return ((p >> 16) & 0xff) > 225 && ((p >> 8) & 0xff) > 225 && (p & 0xff) > 220; }

int main(int argc, char** argv) {
  if (argc < 7) {
    fprintf(stderr, "usage: %s x y rect_x rect_y rect_w rect_h [timeout_ms] [min_text]\n", argv[0]);
    return 2;
  }
  const int x = atoi(argv[1]), y = atoi(argv[2]);
  const int rx = atoi(argv[3]), ry = atoi(argv[4]), rw = atoi(argv[5]), rh = atoi(argv[6]);
  const double timeout = argc > 7 ? atof(argv[7]) : 2000;
  const int min_text = argc > 8 ? atoi(argv[8]) : 12;
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fprintf(stderr, "no display\n");
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XImage* before = XGetImage(display, root, rx, ry, rw, rh, AllPlanes, ZPixmap);
  if (before == NULL) {
    fprintf(stderr, "the screen could not be read\n");
    return 1;
  }
  XWarpPointer(display, None, root, 0, 0, 0, 0, x, y);
  XSync(display, False);
  const double moved = wall_ms();
  double frame = -1, peek = -1;
  const struct timespec pause = {0, 1000000};
  while (peek < 0 && wall_ms() - moved < timeout) {
    nanosleep(&pause, NULL);
    XImage* now = XGetImage(display, root, rx, ry, rw, rh, AllPlanes, ZPixmap);
    if (now == NULL) break;
    const double at = wall_ms() - moved;
    int changed = 0, text = 0;
    for (int j = 0; j < rh; ++j) {
      for (int i = 0; i < rw; ++i) {
        const unsigned long was = XGetPixel(before, i, j), is = XGetPixel(now, i, j);
        if (was == is) continue;
        ++changed;
        if (light(is) && !light(was)) ++text;
      }
    }
    XDestroyImage(now);
    if (changed > 0 && frame < 0) frame = at;
    if (text >= min_text) peek = at;
  }
  printf("moved %.1f frame %.1f peek %.1f\n", moved, frame, peek);
  XDestroyImage(before);
  XCloseDisplay(display);
  return 0;
}
