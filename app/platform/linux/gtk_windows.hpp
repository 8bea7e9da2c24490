#pragma once
// The windows port on GTK 3: each window is a GtkWindow holding its label's webview from the webview host. A close
// request never destroys a window: it is cancelled and reported to the window's handler. A hidden window comes
// back where it was when it was hidden, unless it is placed anew meanwhile. Main thread only.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "linux/webview_host.hpp"
#include "ports/windows.hpp"

typedef struct _GtkWidget GtkWidget;

namespace tesmo::linux_platform {

class GtkWindows final : public Windows {
 public:
  explicit GtkWindows(WebviewHost& host);
  ~GtkWindows() override;

  bool exists(std::string_view label) const override;
  std::expected<void, std::string> create(const WindowSpec& spec) override;
  std::expected<void, std::string> show(std::string_view label) override;
  std::expected<void, std::string> hide(std::string_view label) override;
  std::expected<void, std::string> focus(std::string_view label) override;
  std::expected<void, std::string> close(std::string_view label) override;
  std::expected<bool, std::string> is_visible(std::string_view label) const override;
  std::expected<void, std::string> set_position(std::string_view label, double x, double y) override;
  std::expected<void, std::string> toggle_maximize(std::string_view label) override;
  std::expected<void, std::string> start_drag(std::string_view label) override;
  void set_taskbar_visible(bool visible) override;
  std::expected<void, std::string> unminimize(std::string_view label) override;
  std::expected<bool, std::string> is_focused(std::string_view label) const override;
  std::optional<double> scale_factor(std::string_view label) const override;
  std::optional<ScreenRect> monitor_frame(std::string_view label) const override;
  void set_event_handler(std::string_view label, std::function<void(WindowEvent)> handler) override;
  std::expected<void, std::string> set_content_size(std::string_view label, double width, double height) override;
  std::expected<void, std::string> center(std::string_view label) override;
  void hold_page_loads() override;
  void release_page_loads() override;

  GtkWidget* widget(std::string_view label) const;

 private:
  struct Entry {
    GtkWindows* owner;
    std::string label;
    GtkWidget* window;
    std::function<void(WindowEvent)> handler;
    // The minimum size given at creation, kept for the size hints written again below.
    std::optional<std::pair<int, int>> min_size;
    // Where the window's frame was when it was last hidden, in GTK's logical points; cleared once it is shown
    // again or placed anew while hidden.
    std::optional<std::pair<int, int>> hidden_at;
    // The size hints name the place as the person's own (it was shown again where they had left it).
    bool person_placed = false;
  };
  static void write_size_hints(Entry& entry, bool person_placed);
  static void restore_place(Entry& entry);
  std::expected<Entry*, std::string> find(std::string_view label) const;
  static int on_delete(GtkWidget*, void*, void* data);
  static int on_focus_out(GtkWidget*, void*, void* data);

  WebviewHost& host_;
  std::map<std::string, Entry*, std::less<>> windows_;
  bool taskbar_visible_ = true;
};

}  // namespace tesmo::linux_platform
