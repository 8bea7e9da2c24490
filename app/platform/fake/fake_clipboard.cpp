#include "fake/fake_clipboard.hpp"

#include <utility>

namespace tesmo::fake {

std::int64_t FakeClipboard::change_count() {
  std::lock_guard lock(mutex_);
  return count_;
}

void FakeClipboard::on_change(std::function<void()> changed) {
  std::lock_guard lock(listener_mutex_);
  listener_ = std::move(changed);
}

void FakeClipboard::changed() {
  std::lock_guard lock(listener_mutex_);
  if (listener_) listener_();
}

std::optional<std::vector<std::string>> FakeClipboard::types() {
  std::lock_guard lock(mutex_);
  ++reads_;
  if (content_.types.empty()) return std::nullopt;
  return content_.types;
}

std::optional<std::string> FakeClipboard::text() {
  std::lock_guard lock(mutex_);
  ++reads_;
  return content_.text;
}

std::optional<std::vector<std::uint8_t>> FakeClipboard::png() {
  std::lock_guard lock(mutex_);
  ++reads_;
  return content_.png;
}

std::optional<std::int64_t> FakeClipboard::write_text(std::string_view text) {
  std::lock_guard lock(mutex_);
  if (fail_writes_) return std::nullopt;
  content_ = FakeClipboardContent{{"UTF8_STRING", "TEXT", "STRING"}, std::string(text), std::nullopt};
  writes_.push_back("text:" + std::string(text));
  return ++count_;
}

std::optional<std::int64_t> FakeClipboard::write_png(std::span<const std::uint8_t> png) {
  std::lock_guard lock(mutex_);
  if (fail_writes_ || png.empty()) return std::nullopt;
  content_ = FakeClipboardContent{{"image/png"}, std::nullopt, std::vector<std::uint8_t>(png.begin(), png.end())};
  writes_.push_back("png:" + std::to_string(png.size()));
  return ++count_;
}

void FakeClipboard::set_content(FakeClipboardContent content) {
  {
    std::lock_guard lock(mutex_);
    content_ = std::move(content);
    ++count_;
  }
  changed();
}

void FakeClipboard::copy_text(std::string text) {
  set_content(FakeClipboardContent{{"TARGETS", "UTF8_STRING", "TEXT", "STRING"}, std::move(text), std::nullopt});
}

FakeClipboardContent FakeClipboard::content() const {
  std::lock_guard lock(mutex_);
  return content_;
}

void FakeClipboard::fail_writes(bool fail) {
  std::lock_guard lock(mutex_);
  fail_writes_ = fail;
}

int FakeClipboard::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::vector<std::string> FakeClipboard::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

}  // namespace tesmo::fake
