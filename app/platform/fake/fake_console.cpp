#include "fake/fake_console.hpp"

namespace tesmo::fake {

void FakeConsole::write(std::string_view text) {
  std::lock_guard lock(mutex_);
  text_.append(text);
}

std::string FakeConsole::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void FakeConsole::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
}

}  // namespace tesmo::fake
