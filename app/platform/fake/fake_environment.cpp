#include "fake/fake_environment.hpp"

namespace tesmo::fake {

std::optional<std::string> FakeEnvironment::get(std::string_view name) const {
  std::lock_guard lock(mutex_);
  auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> FakeEnvironment::executable_path() const {
  std::lock_guard lock(mutex_);
  return exe_;
}

void FakeEnvironment::set(const std::string& name, const std::string& value) {
  std::lock_guard lock(mutex_);
  vars_[name] = value;
}

void FakeEnvironment::unset(const std::string& name) {
  std::lock_guard lock(mutex_);
  vars_.erase(name);
}

void FakeEnvironment::set_executable_path(std::optional<std::string> path) {
  std::lock_guard lock(mutex_);
  exe_ = std::move(path);
}

}  // namespace tesmo::fake
