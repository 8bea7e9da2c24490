#pragma once
// The island's window on GTK 3 / X11: the "island" window of GtkWindows made sticky (every desktop), kept above,
// out of the task bar and the pager, shown without taking the focus. Where a compositing manager runs, the window
// has a clear (RGBA) surface and a translucent backdrop is painted with cairo along the island's outline behind
// the page; without one the window is opaque obsidian (black). Either way the window is cut to the outline by its
// bounding shape. The
// pointer passes through by the input shape: a region of the island's own area lets every press beside it
// through (and makes the X server tell of the pointer's coming in), no region takes them all.
// Frames are converted from the screens' space at this edge. Main thread only.

#include <functional>
#include <optional>

#include "linux/gtk_windows.hpp"
#include "ports/island_window.hpp"

namespace tesmo::linux_platform {

class GtkIslandWindow final : public IslandWindow {
 public:
  explicit GtkIslandWindow(GtkWindows& windows);
  ~GtkIslandWindow() override;
  GtkIslandWindow(const GtkIslandWindow&) = delete;
  GtkIslandWindow& operator=(const GtkIslandWindow&) = delete;

  bool configure() override;
  std::optional<ScreenFrame> frame() const override;
  void set_frame(const ScreenFrame& frame) override;
  void set_backdrop(const IslandBackdrop& backdrop) override;
  bool visible() const override;
  void set_visible(bool visible) override;
  void set_ignores_pointer(bool ignores) override;
  void set_pointer_area(const std::optional<ScreenFrame>& area) override;
  void on_pointer_entered(std::function<void()> entered) override;

  // The window has a clear surface (a compositor ran when it was built).
  bool translucent() const { return translucent_; }
  struct Paint;

 private:
  GtkWidget* window() const;
  void apply_shape();
  void apply_input_shape();
  void connect_entry(GtkWidget* widget);

  GtkWindows& windows_;
  GtkWidget* configured_ = nullptr;  // the window the set-up was made for (cleared by GTK when it goes)
  unsigned long draw_handler_ = 0;
  unsigned long map_handler_ = 0;
  bool ignores_ = true;
  bool translucent_ = false;
  IslandBackdrop backdrop_;
  std::optional<ScreenFrame> frame_;
  // The pointer's coming in over the island's area (while the rest of the window lets it through).
  std::optional<ScreenFrame> pointer_area_;
  std::function<void()> entered_;
  unsigned long enter_handler_ = 0;
  GtkWidget* enter_view_ = nullptr;  // the page's view, which hears the crossing too (cleared by GTK when it goes)
  unsigned long view_enter_handler_ = 0;
};

}  // namespace tesmo::linux_platform
