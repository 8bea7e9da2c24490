#pragma once
// Tells when what a window-manager reading depends on may have changed, so that the reading can be kept between
// asks instead of costing X round trips every time. It counts a generation up on every property change of the
// root window (work area, active window, desktops) and of the foreign windows named by watch(), and on every
// change of the monitors. A reader keeps its answer with the generation it was read at and reads again once the
// generation moved. Main thread only; without an X display the generation moves on every ask, so readers fall
// back to reading each time.

#include <cstdint>

namespace tesmo::linux_platform {

class X11PropertyWatch {
 public:
  X11PropertyWatch();
  ~X11PropertyWatch();
  X11PropertyWatch(const X11PropertyWatch&) = delete;
  X11PropertyWatch& operator=(const X11PropertyWatch&) = delete;

  std::uint64_t generation();
  // Also count property changes of this X window (one of another client's); a window that is gone is ignored.
  void watch(unsigned long xid);
  // The toolkit's filter hands every X event here.
  void on_event(const void* xevent);

 private:
  void install();
  bool installed_ = false;
  bool usable_ = false;
  unsigned long root_ = 0;
  unsigned long watched_ = 0;
  std::uint64_t generation_ = 1;
  unsigned long screen_handlers_[2] = {0, 0};
  unsigned long display_handlers_[2] = {0, 0};
};

}  // namespace tesmo::linux_platform
