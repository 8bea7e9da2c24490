#pragma once
// The screens as the island's placement reads them: each screen's frame and the part of it left to windows (the
// frame less panels and docks), the pointer and its buttons, the appearance and the display options the person
// chose. Frames and points are in one global space of points whose origin is the bottom-left corner of the
// primary screen, y growing upwards; the platform converts its own space at this edge. Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tesmo {

// A rectangle in the screens' space (bottom-left origin, y up, points).
struct ScreenFrame {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  friend bool operator==(const ScreenFrame&, const ScreenFrame&) = default;
};

struct ScreenDescription {
  std::uint32_t display_id = 0;  // never 0 for a screen the platform numbers
  bool built_in = false;
  bool mirrored = false;
  ScreenFrame frame;
  ScreenFrame visible_frame;
  // The inset of a camera housing at the top edge and the menu-bar strips beside it; 0 and empty where there is
  // none (every Linux screen).
  double safe_area_top = 0;
  ScreenFrame auxiliary_top_left;
  ScreenFrame auxiliary_top_right;
};

struct PointerReading {
  double x = 0;  // the centre of the pixel the pointer is on
  double y = 0;
  bool buttons_pressed = false;  // any mouse button is down
};

struct DisplayPreferences {
  bool dark_appearance = false;
  bool reduce_transparency = false;
  bool reduce_motion = false;
  bool increase_contrast = false;
  bool native_glass_available = false;
};

class Screens {
 public:
  virtual ~Screens() = default;
  // Fills `out` with the screens in the system's order (the vector is reused so that a steady poll allocates
  // nothing) and answers the index of the main screen, absent when there is no screen.
  virtual std::optional<std::size_t> read_screens(std::vector<ScreenDescription>& out) const = 0;
  // Absent when the pointer cannot be read (no pointer device, another display server).
  virtual std::optional<PointerReading> pointer() const = 0;
  virtual DisplayPreferences preferences() const = 0;
  // `active` runs (on the main thread) whenever the person does something that may change what the island
  // shows: the pointer moves, a mouse button goes down or up, or a key is pressed anywhere on the screens, or the
  // screens or the display preferences change. It replaces the one given before. Nothing is said of what was
  // done. A platform that cannot tell never calls it.
  virtual void on_activity(std::function<void()> active) = 0;
};

}  // namespace tesmo
