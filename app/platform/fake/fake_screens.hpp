#pragma once
// A scriptable set of screens with a pointer: by default one 1440 × 900 screen with a 25-point panel at its top
// and the pointer at its lower left corner, no button down, the dark appearance.

#include <functional>
#include <mutex>

#include "ports/screens.hpp"

namespace tesmo::fake {

class FakeScreens final : public Screens {
 public:
  FakeScreens();
  std::optional<std::size_t> read_screens(std::vector<ScreenDescription>& out) const override;
  std::optional<PointerReading> pointer() const override;
  DisplayPreferences preferences() const override;
  void on_activity(std::function<void()> active) override;
  // The person did something: the activity callback runs (move_pointer and set_buttons call it too).
  void act();

  void set_screens(std::vector<ScreenDescription> screens, std::optional<std::size_t> main);
  void set_pointer(std::optional<PointerReading> pointer);
  // Moves the pointer, keeping the buttons as they are.
  void move_pointer(double x, double y);
  void set_buttons(bool pressed);
  void set_preferences(DisplayPreferences preferences);
  int reads() const;

  // A screen at (x, y) with a panel of `panel` points along its top edge.
  static ScreenDescription screen(std::uint32_t id, double x, double y, double width, double height, double panel);

 private:
  mutable std::mutex mutex_;
  std::vector<ScreenDescription> screens_;
  std::optional<std::size_t> main_;
  std::optional<PointerReading> pointer_;
  DisplayPreferences preferences_;
  mutable int reads_ = 0;
  std::function<void()> active_;
};

}  // namespace tesmo::fake
