#include "fake/fake_frontmost_app.hpp"

namespace tesmo::fake {

std::optional<FrontmostApp> FakeFrontmostApp::frontmost() {
  std::lock_guard lock(mutex_);
  ++asked_;
  return app_;
}

void FakeFrontmostApp::set(std::optional<FrontmostApp> app) {
  std::lock_guard lock(mutex_);
  app_ = std::move(app);
}

int FakeFrontmostApp::asked() const {
  std::lock_guard lock(mutex_);
  return asked_;
}

}  // namespace tesmo::fake
