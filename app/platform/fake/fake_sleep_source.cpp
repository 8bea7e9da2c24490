#include "fake/fake_sleep_source.hpp"

namespace tesmo::fake {

std::expected<void, std::string> FakeSleepSource::start(SleepHandlers handlers) {
  std::lock_guard lock(mutex_);
  handlers_ = std::move(handlers);
  return {};
}

void FakeSleepSource::fire_will_sleep() {
  std::function<void()> f;
  {
    std::lock_guard lock(mutex_);
    if (handlers_) f = handlers_->will_sleep;
  }
  if (f) f();
}

void FakeSleepSource::fire_did_wake() {
  std::function<void()> f;
  {
    std::lock_guard lock(mutex_);
    if (handlers_) f = handlers_->did_wake;
  }
  if (f) f();
}

bool FakeSleepSource::started() const {
  std::lock_guard lock(mutex_);
  return handlers_.has_value();
}

}  // namespace tesmo::fake
