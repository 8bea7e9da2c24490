#include "linux/xss_idle_time.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <cstdio>

namespace tesmo::linux_platform {

XssIdleTime::XssIdleTime() = default;

XssIdleTime::~XssIdleTime() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

std::optional<double> XssIdleTime::seconds_since_input() {
  std::lock_guard lock(mutex_);
  if (!opened_) {
    // Opened on first use: by then the display of the program is known to work.
    opened_ = true;
    display_ = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    available_ = display_ != nullptr && XScreenSaverQueryExtension(display_, &event_base, &error_base);
    if (!available_) std::fputs("Tesmo idle time unavailable: no X screen saver extension\n", stderr);
  }
  if (!available_) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<double> seconds;
  if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info)) seconds = info->idle / 1000.0;
  XFree(info);
  return seconds;
}

}  // namespace tesmo::linux_platform
