#include "fake/fake_screen_ports.hpp"

namespace tesmo::fake {

bool FakeGraphicsSession::usable() {
  std::lock_guard lock(mutex_);
  return usable_;
}

void FakeGraphicsSession::set(bool usable) {
  std::lock_guard lock(mutex_);
  usable_ = usable;
}

std::optional<std::string> FakeAppIcons::png_64(std::string_view app_id) {
  std::lock_guard lock(mutex_);
  asked_.emplace_back(app_id);
  auto found = icons_.find(std::string(app_id));
  if (found == icons_.end()) return std::nullopt;
  return found->second;
}

void FakeAppIcons::set(const std::string& app_id, std::string png) {
  std::lock_guard lock(mutex_);
  icons_[app_id] = std::move(png);
}

std::vector<std::string> FakeAppIcons::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

}  // namespace tesmo::fake
