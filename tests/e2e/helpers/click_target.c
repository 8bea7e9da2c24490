/* A plain window for the island's end-to-end test to lie under the island: light grey, placed at the top-left
 * corner, it prints one line per button press ("press<TAB>x<TAB>y" in root coordinates) and, when a line
 * "fullscreen" arrives on standard input, asks the window manager to make it full screen and active. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <stdlib.h>
#include <unistd.h>

static void client_message(Display *d, Window w, const char *type, long a, long b, long c) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = a;
  e.xclient.data.l[1] = b;
  e.xclient.data.l[2] = c;
  XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(d);
}

int main(int argc, char **argv) {
  int width = argc > 1 ? atoi(argv[1]) : 1280, height = argc > 2 ? atoi(argv[2]) : 400;
  Display *d = XOpenDisplay(NULL);
  if (!d) return 1;
  int s = DefaultScreen(d);
  Window w = XCreateSimpleWindow(d, RootWindow(d, s), 0, 0, width, height, 0, 0, 0xc8ccd2);
  XSizeHints hints;
  memset(&hints, 0, sizeof hints);
  hints.flags = USPosition | PPosition;
  XSetWMNormalHints(d, w, &hints);
  XStoreName(d, w, "Island click target");
  XSelectInput(d, w, ButtonPressMask | ExposureMask);
  XMapWindow(d, w);
  XFlush(d);
  setvbuf(stdout, NULL, _IOLBF, 0);
  printf("ready\t%lu\n", (unsigned long)w);
  struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {0, POLLIN, 0}};
  for (;;) {
    while (XPending(d)) {
      XEvent e;
      XNextEvent(d, &e);
      if (e.type == ButtonPress) printf("press\t%d\t%d\n", e.xbutton.x_root, e.xbutton.y_root);
    }
    if (poll(fds, 2, -1) < 0) return 1;
    if (fds[1].revents & (POLLIN | POLLHUP)) {
      char line[64];
      if (!fgets(line, sizeof line, stdin)) return 0;
      if (strncmp(line, "fullscreen", 10) == 0) {
        client_message(d, w, "_NET_WM_STATE", 1, (long)XInternAtom(d, "_NET_WM_STATE_FULLSCREEN", False), 0);
        client_message(d, w, "_NET_ACTIVE_WINDOW", 2, CurrentTime, 0);
      }
    }
  }
}
