#include "fake/fake_island_window.hpp"

#include <fmt/format.h>

namespace tesmo::fake {

bool FakeIslandWindow::configure() {
  std::lock_guard lock(mutex_);
  log.add("configure");
  return available_;
}

std::optional<ScreenFrame> FakeIslandWindow::frame() const {
  std::lock_guard lock(mutex_);
  if (!available_) return std::nullopt;
  return frame_;
}

void FakeIslandWindow::set_frame(const ScreenFrame& frame) {
  std::lock_guard lock(mutex_);
  frame_ = frame;
  log.add(fmt::format("frame {},{} {}x{}", frame.x, frame.y, frame.width, frame.height));
}

void FakeIslandWindow::set_backdrop(const IslandBackdrop& backdrop) {
  std::lock_guard lock(mutex_);
  backdrop_ = backdrop;
  log.add(fmt::format("backdrop {} {}x{}+{} tint {}", backdrop.translucent ? "translucent" : "page", backdrop.width,
                      backdrop.height, backdrop.bottom_margin, backdrop.tint_alpha));
}

bool FakeIslandWindow::visible() const {
  std::lock_guard lock(mutex_);
  return visible_;
}

void FakeIslandWindow::set_visible(bool visible) {
  std::lock_guard lock(mutex_);
  visible_ = visible;
  log.add(visible ? "show" : "hide");
}

void FakeIslandWindow::set_ignores_pointer(bool ignores) {
  std::lock_guard lock(mutex_);
  ignores_ = ignores;
  log.add(ignores ? "ignore" : "take");
}

void FakeIslandWindow::set_pointer_area(const std::optional<ScreenFrame>& area) {
  std::lock_guard lock(mutex_);
  pointer_area_ = area;
  ++pointer_area_changes_;
}

void FakeIslandWindow::on_pointer_entered(std::function<void()> entered) {
  std::lock_guard lock(mutex_);
  entered_ = std::move(entered);
}

std::optional<ScreenFrame> FakeIslandWindow::pointer_area() const {
  std::lock_guard lock(mutex_);
  return pointer_area_;
}

int FakeIslandWindow::pointer_area_changes() const {
  std::lock_guard lock(mutex_);
  return pointer_area_changes_;
}

bool FakeIslandWindow::enter() {
  std::function<void()> entered;
  {
    std::lock_guard lock(mutex_);
    entered = entered_;
  }
  if (!entered) return false;
  entered();
  return true;
}

void FakeIslandWindow::set_available(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

bool FakeIslandWindow::ignores_pointer() const {
  std::lock_guard lock(mutex_);
  return ignores_;
}

std::optional<IslandBackdrop> FakeIslandWindow::backdrop() const {
  std::lock_guard lock(mutex_);
  return backdrop_;
}

}  // namespace tesmo::fake
