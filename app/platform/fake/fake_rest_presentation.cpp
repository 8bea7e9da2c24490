#include "fake/fake_rest_presentation.hpp"

namespace tesmo::fake {

void FakeRestPresentation::enter(std::string_view label, ExitHandler on_exit, Done done) {
  log.add("enter " + std::string(label));
  std::optional<std::string> error;
  {
    std::lock_guard lock(mutex_);
    if (deferred_) {
      on_exit_ = std::move(on_exit);
      waiting_.emplace(std::string(label), std::move(done));
      return;
    }
    error = error_;
    if (!error) {
      on_exit_ = std::move(on_exit);
      up_ = true;
    }
  }
  if (error) {
    done(std::unexpected(*error));
  } else {
    done({});
  }
}

bool FakeRestPresentation::complete() {
  Done done;
  std::optional<std::string> error;
  {
    std::lock_guard lock(mutex_);
    if (!waiting_) return false;
    done = std::move(waiting_->second);
    waiting_.reset();
    error = error_;
    up_ = !error;
    if (error) on_exit_ = nullptr;
  }
  if (error) {
    done(std::unexpected(*error));
  } else {
    done({});
  }
  return true;
}

void FakeRestPresentation::exit() {
  log.add("exit");
  std::lock_guard lock(mutex_);
  up_ = false;
  on_exit_ = nullptr;
}

bool FakeRestPresentation::raise_exit(RestExitCause cause) {
  ExitHandler handler;
  {
    std::lock_guard lock(mutex_);
    if (!up_ || !on_exit_) return false;
    handler = on_exit_;
  }
  handler(cause);
  return true;
}

bool FakeRestPresentation::up() const {
  std::lock_guard lock(mutex_);
  return up_;
}

bool FakeRestPresentation::application_active() const {
  std::lock_guard lock(mutex_);
  return active_;
}

int FakeRestPresentation::screen_count() const {
  std::lock_guard lock(mutex_);
  return screens_;
}

std::uint32_t FakeRestPresentation::presentation_options() const {
  std::lock_guard lock(mutex_);
  return up_ ? (kPresentationHideDock | kPresentationHideMenuBar) : other_options_;
}

void FakeRestPresentation::fail_with(std::optional<std::string> error) {
  std::lock_guard lock(mutex_);
  error_ = std::move(error);
}

void FakeRestPresentation::defer(bool deferred) {
  std::lock_guard lock(mutex_);
  deferred_ = deferred;
}

void FakeRestPresentation::set_application_active(bool active) {
  std::lock_guard lock(mutex_);
  active_ = active;
}

void FakeRestPresentation::set_screen_count(int count) {
  std::lock_guard lock(mutex_);
  screens_ = count;
}

void FakeRestPresentation::set_other_options(std::uint32_t options) {
  std::lock_guard lock(mutex_);
  other_options_ = options;
}

std::optional<double> FakeIdleTime::seconds_since_input() {
  std::lock_guard lock(mutex_);
  return seconds_;
}

void FakeIdleTime::set(std::optional<double> seconds) {
  std::lock_guard lock(mutex_);
  seconds_ = seconds;
}

}  // namespace tesmo::fake
