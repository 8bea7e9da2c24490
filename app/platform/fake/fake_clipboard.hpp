#pragma once
// A clipboard a test fills by hand, as another program would: each set_content moves the change count and calls
// the change callback (our own writes move the count only). It records what was read and written, and can be
// told to refuse writes.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ports/clipboard.hpp"

namespace tesmo::fake {

struct FakeClipboardContent {
  std::vector<std::string> types;
  std::optional<std::string> text;
  std::optional<std::vector<std::uint8_t>> png;
};

class FakeClipboard final : public Clipboard {
 public:
  std::int64_t change_count() override;
  void on_change(std::function<void()> changed) override;
  std::optional<std::vector<std::string>> types() override;
  std::optional<std::string> text() override;
  std::optional<std::vector<std::uint8_t>> png() override;
  std::optional<std::int64_t> write_text(std::string_view text) override;
  std::optional<std::int64_t> write_png(std::span<const std::uint8_t> png) override;

  // Another program copies: the content is replaced and the count moves by one.
  void set_content(FakeClipboardContent content);
  // Another program's text, offered with the usual text type names.
  void copy_text(std::string text);
  // The content as it stands (our own writes included).
  FakeClipboardContent content() const;
  // Writes fail from now on (nothing is touched), or succeed again.
  void fail_writes(bool fail);
  // Reads of the content (types, text or png) since the start; the change count is not counted.
  int reads() const;
  // What was written, in order: "text:<text>" or "png:<byte count>".
  std::vector<std::string> writes() const;

 private:
  // Called after the count moved, outside the content's lock (it may read the count again).
  void changed();

  mutable std::mutex mutex_;
  std::mutex listener_mutex_;
  std::function<void()> listener_;
  std::int64_t count_ = 1;
  FakeClipboardContent content_;
  bool fail_writes_ = false;
  int reads_ = 0;
  std::vector<std::string> writes_;
};

}  // namespace tesmo::fake
