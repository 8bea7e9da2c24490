#pragma once
// Fakes of the Rest Space presentation and of the idle time. The presentation records "enter <label>" and
// "exit" in its log, answers enter at once (or, when deferred, when the test calls complete), and lets the test
// raise the exits the shortcut and the observers would.

#include <mutex>
#include <optional>
#include <string>

#include "fake/fake_shell_ports.hpp"
#include "ports/idle_time.hpp"
#include "ports/rest_presentation.hpp"

namespace tesmo::fake {

class FakeRestPresentation final : public RestPresentation {
 public:
  void enter(std::string_view label, ExitHandler on_exit, Done done) override;
  void exit() override;
  bool application_active() const override;
  int screen_count() const override;
  std::uint32_t presentation_options() const override;

  // The next enters fail with this text (nothing: they succeed).
  void fail_with(std::optional<std::string> error);
  // Holds the answer of the next enters until complete() (the window manager being slow).
  void defer(bool deferred);
  // Answers a deferred enter; false when none waits.
  bool complete();
  // Runs the exit handler of the presentation that is up; false when none is.
  bool raise_exit(RestExitCause cause);
  bool up() const;

  void set_application_active(bool active);
  void set_screen_count(int count);
  // The options reported while no break of ours is up (another client full screen: kPresentationFullScreen).
  void set_other_options(std::uint32_t options);
  CallLog log;

 private:
  mutable std::mutex mutex_;
  std::optional<std::string> error_;
  bool deferred_ = false;
  std::optional<std::pair<std::string, Done>> waiting_;
  ExitHandler on_exit_;
  bool up_ = false;
  bool active_ = true;
  int screens_ = 1;
  std::uint32_t other_options_ = 0;
};

class FakeIdleTime final : public IdleTime {
 public:
  std::optional<double> seconds_since_input() override;
  void set(std::optional<double> seconds);

 private:
  mutable std::mutex mutex_;
  std::optional<double> seconds_ = 0.0;
};

}  // namespace tesmo::fake
