#pragma once
// The system clipboard (the CLIPBOARD selection on X11) as the clipboard history sees it: a change count that
// moves with every new content, the content's type names, its text, its image as PNG bytes, and writing text or
// a PNG image back.
//
// Threads: change_count is a plain atomic read, callable anywhere at any rate. The reads and writes are called
// from background threads (the clipboard watcher, command workers), never from the main thread, and never with
// the AppCore lock held: the platform may have to hand them to the main thread and wait for the owner of the
// content to answer, which takes a bounded time. The count moves for content that another program put there and
// for each of our own writes, and for our own writes exactly once, before write_text or write_png returns.
//
// Nobody needs to poll the count: on_change names a callback that runs after every move of it, so a watcher can
// wait for the next change instead of looking at intervals.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tesmo {

class Clipboard {
 public:
  virtual ~Clipboard() = default;

  // Grows by one (or more) with every change of content; never goes back.
  virtual std::int64_t change_count() = 0;
  // `changed` runs after each move of the change count that another program's content made, on the thread that
  // saw it (on X11 the main thread), and replaces the callback given before; an empty one stops the calls. It
  // must return quickly and may not call back into the clipboard. Our own writes move the count without a call:
  // there is nothing in them to take, and a call made before the writer recorded its count would race with it.
  virtual void on_change(std::function<void()> changed) = 0;

  // The type names the current content is offered as (on X11 the target atoms' names); absent when there is no
  // content or it could not be asked for in time.
  virtual std::optional<std::vector<std::string>> types() = 0;
  // The content as UTF-8 text; absent when it offers no text or the text could not be read.
  virtual std::optional<std::string> text() = 0;
  // The content as PNG bytes: a PNG offered as such is returned exactly as given, another image format is decoded
  // and encoded as PNG; absent when there is no image or it could not be read or converted.
  virtual std::optional<std::vector<std::uint8_t>> png() = 0;

  // Replaces the content with the text. The change count that this write produced, or absent on failure.
  virtual std::optional<std::int64_t> write_text(std::string_view text) = 0;
  // Replaces the content with the image (the bytes must decode as an image; otherwise nothing is touched). The
  // change count that this write produced, or absent on failure.
  virtual std::optional<std::int64_t> write_png(std::span<const std::uint8_t> png) = 0;
};

}  // namespace tesmo
