#pragma once
// The island's window on the desktop, beyond what every window has: the window built under the label "island"
// hangs from the top edge above ordinary windows on every desktop, out of the task bar and the pager; it is
// placed by its frame, draws a backdrop along the island's outline behind the page, and lets the pointer through
// (by its input shape) except while the pointer is over the island. Frames are in the screens' space of
// ports/screens.hpp (bottom-left origin, y up, points). Main thread only.

#include <functional>
#include <optional>
#include <vector>

#include "ports/screens.hpp"

namespace tesmo {

// One piece of an outline in the backdrop's own space (origin bottom-left, y up, points).
struct OutlineSegment {
  enum class Kind { move, line, curve, close };
  Kind kind = Kind::move;
  double x = 0, y = 0;    // the end point (move, line, curve)
  double c1x = 0, c1y = 0;  // the control points (curve)
  double c2x = 0, c2y = 0;
};

struct IslandBackdrop {
  // The translucent backdrop is wanted (the glass material, no reduced transparency); when it is not, the page
  // draws the island by itself. A display without a compositor always draws the opaque island, shaped to the
  // outline.
  bool translucent = false;
  bool light = false;         // the light appearance tints less
  double tint_alpha = 0.22;   // black over the backdrop
  double bottom_margin = 0;   // the backdrop starts this far above the window's bottom edge
  double width = 0;
  double height = 0;
  std::vector<OutlineSegment> outline;
};

class IslandWindow {
 public:
  virtual ~IslandWindow() = default;
  // The one-time native set-up of the built window: false when no window "island" exists.
  virtual bool configure() = 0;
  // The window's frame now; absent when there is no window.
  virtual std::optional<ScreenFrame> frame() const = 0;
  virtual void set_frame(const ScreenFrame& frame) = 0;
  // Draws this backdrop from now on (the caller sends it only when something in it changed).
  virtual void set_backdrop(const IslandBackdrop& backdrop) = 0;
  virtual bool visible() const = 0;
  // Shown without taking the focus from another window, or hidden.
  virtual void set_visible(bool visible) = 0;
  // True: every press and movement goes to the windows below; false: the island takes them.
  virtual void set_ignores_pointer(bool ignores) = 0;
  // The island's own area (a frame in the screens' space): while the window lets the pointer through, the
  // pointer over this area still reaches it, so that its coming in is heard at once instead of at the watcher's
  // next beat. A press there is the island's, as it is once a pass has seen the pointer inside. Absent: none.
  virtual void set_pointer_area(const std::optional<ScreenFrame>& area) = 0;
  // `entered` runs on the main thread each time the pointer comes into the window while it lets the pointer
  // through elsewhere.
  virtual void on_pointer_entered(std::function<void()> entered) = 0;
};

}  // namespace tesmo
