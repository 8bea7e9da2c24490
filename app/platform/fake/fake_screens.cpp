#include "fake/fake_screens.hpp"

#include <utility>

namespace tesmo::fake {

FakeScreens::FakeScreens() {
  screens_ = {screen(1, 0, 0, 1440, 900, 25)};
  main_ = 0;
  pointer_ = PointerReading{0.5, 0.5, false};
  preferences_.dark_appearance = true;
}

ScreenDescription FakeScreens::screen(std::uint32_t id, double x, double y, double width, double height,
                                      double panel) {
  ScreenDescription s;
  s.display_id = id;
  s.frame = ScreenFrame{x, y, width, height};
  s.visible_frame = ScreenFrame{x, y, width, height - panel};
  return s;
}

std::optional<std::size_t> FakeScreens::read_screens(std::vector<ScreenDescription>& out) const {
  std::lock_guard lock(mutex_);
  ++reads_;
  out = screens_;
  return main_;
}

std::optional<PointerReading> FakeScreens::pointer() const {
  std::lock_guard lock(mutex_);
  return pointer_;
}

DisplayPreferences FakeScreens::preferences() const {
  std::lock_guard lock(mutex_);
  return preferences_;
}

void FakeScreens::set_screens(std::vector<ScreenDescription> screens, std::optional<std::size_t> main) {
  std::lock_guard lock(mutex_);
  screens_ = std::move(screens);
  main_ = main;
}

void FakeScreens::set_pointer(std::optional<PointerReading> pointer) {
  std::lock_guard lock(mutex_);
  pointer_ = pointer;
}

void FakeScreens::move_pointer(double x, double y) {
  {
    std::lock_guard lock(mutex_);
    const bool pressed = pointer_ && pointer_->buttons_pressed;
    pointer_ = PointerReading{x, y, pressed};
  }
  act();
}

void FakeScreens::set_buttons(bool pressed) {
  {
    std::lock_guard lock(mutex_);
    if (!pointer_) pointer_ = PointerReading{};
    pointer_->buttons_pressed = pressed;
  }
  act();
}

void FakeScreens::on_activity(std::function<void()> active) {
  std::lock_guard lock(mutex_);
  active_ = std::move(active);
}

void FakeScreens::act() {
  std::function<void()> active;
  {
    std::lock_guard lock(mutex_);
    active = active_;
  }
  if (active) active();
}

void FakeScreens::set_preferences(DisplayPreferences preferences) {
  std::lock_guard lock(mutex_);
  preferences_ = preferences;
}

int FakeScreens::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

}  // namespace tesmo::fake
