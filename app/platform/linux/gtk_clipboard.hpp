#pragma once
// The clipboard port on GTK 3's CLIPBOARD selection. GTK's clipboard lives on the main thread: a read posts an
// asynchronous request there (targets, text as UTF8_STRING, or one target's bytes) and the calling thread waits
// for its answer for a bounded time, so neither the main thread nor the owner of the content is ever blocked on.
// Images other than image/png are decoded with gdk-pixbuf and encoded as PNG on the calling thread.
//
// The change count is our own: GTK's owner-change signal moves it when another program takes the selection, and
// each of our writes moves it once, on the main thread, before the write returns. The owner-change that GTK
// later reports for our own write is not counted again, so a write-back is never seen as a new copy and never
// hides the next real one. GDK serves owner-change from the X server's XFixes selection notices, so another
// program's copy is known the moment it takes the selection, and on_change passes that on: nothing polls.
//
// What we wrote is handed to a clipboard manager at quit (hand_over), so it stays after the process ends.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/clipboard.hpp"
#include "ports/main_thread.hpp"

namespace tesmo::linux_platform {

class GtkSelectionClipboard final : public Clipboard {
 public:
  // Built on the main thread after GTK is initialised. `wait` bounds each read and write.
  explicit GtkSelectionClipboard(MainThread& main, std::chrono::milliseconds wait = std::chrono::seconds(5));
  ~GtkSelectionClipboard() override;
  GtkSelectionClipboard(const GtkSelectionClipboard&) = delete;
  GtkSelectionClipboard& operator=(const GtkSelectionClipboard&) = delete;

  std::int64_t change_count() override;
  void on_change(std::function<void()> changed) override;
  std::optional<std::vector<std::string>> types() override;
  std::optional<std::string> text() override;
  std::optional<std::vector<std::uint8_t>> png() override;
  std::optional<std::int64_t> write_text(std::string_view text) override;
  std::optional<std::int64_t> write_png(std::span<const std::uint8_t> png) override;

  // Main thread, after the loop ended: gives what we last wrote to the clipboard manager, when we still own the
  // selection and a manager runs.
  void hand_over();

  // Whether the display reports selection owner changes at all (XFixes); without it nothing is ever seen.
  bool sees_owner_changes() const { return sees_owner_changes_; }

  struct Owned;  // what we offer while we own the selection
  // For GTK's selection callbacks (main thread): what we offer now (null when nothing), and dropping it.
  const Owned* offered() const { return owned_.get(); }
  void drop_offered() { owned_.reset(); }

 private:
  std::optional<std::vector<std::string>> request_targets();
  std::optional<std::vector<std::uint8_t>> request_contents(const std::string& target);
  std::optional<std::int64_t> write(std::shared_ptr<Owned> owned);
  static void on_owner_change(void* clipboard, void* event, void* self);

  MainThread& main_;
  std::chrono::milliseconds wait_;
  std::atomic<std::int64_t> count_{1};
  void* owner_ = nullptr;  // the GObject we own the selection with
  unsigned long owner_change_handler_ = 0;
  bool sees_owner_changes_ = false;
  std::shared_ptr<Owned> owned_;  // main thread only
  std::mutex listener_mutex_;      // set by the watcher's thread, called on the main thread
  std::function<void()> listener_;
};

}  // namespace tesmo::linux_platform
