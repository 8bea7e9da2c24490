#include "fake/fake_file_opener.hpp"

namespace tesmo::fake {

std::expected<void, std::string> FakeFileOpener::open_file(const std::string& path) {
  std::lock_guard lock(mutex_);
  if (error_) return std::unexpected(*error_);
  opened_.push_back(path);
  return {};
}

void FakeFileOpener::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

std::vector<std::string> FakeFileOpener::opened() const {
  std::lock_guard lock(mutex_);
  return opened_;
}

}  // namespace tesmo::fake
