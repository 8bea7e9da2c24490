#pragma once
// The island's window as a record: its frame, whether it shows and takes the pointer, and every call in order
// ("configure", "frame x,y wxh", "backdrop ...", "show", "hide", "ignore", "take").

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "fake/fake_shell_ports.hpp"
#include "ports/island_window.hpp"

namespace tesmo::fake {

class FakeIslandWindow final : public IslandWindow {
 public:
  bool configure() override;
  std::optional<ScreenFrame> frame() const override;
  void set_frame(const ScreenFrame& frame) override;
  void set_backdrop(const IslandBackdrop& backdrop) override;
  bool visible() const override;
  void set_visible(bool visible) override;
  void set_ignores_pointer(bool ignores) override;
  // Kept, not logged: the area follows every frame, and the log stays the window's visible calls.
  void set_pointer_area(const std::optional<ScreenFrame>& area) override;
  void on_pointer_entered(std::function<void()> entered) override;

  // A window system that has no window behind the label (configure fails, no frame).
  void set_available(bool available);
  bool ignores_pointer() const;
  std::optional<IslandBackdrop> backdrop() const;
  std::optional<ScreenFrame> pointer_area() const;
  // How often the area was sent.
  int pointer_area_changes() const;
  // The pointer comes into the window: runs what on_pointer_entered gave (false when nothing was given).
  bool enter();
  CallLog log;

 private:
  mutable std::mutex mutex_;
  bool available_ = true;
  ScreenFrame frame_{0, 0, 220, 34};
  bool visible_ = false;
  bool ignores_ = false;
  std::optional<IslandBackdrop> backdrop_;
  std::optional<ScreenFrame> pointer_area_;
  int pointer_area_changes_ = 0;
  std::function<void()> entered_;
};

}  // namespace tesmo::fake
