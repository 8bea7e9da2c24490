#pragma once
// The shell's exit requests on Linux: the loop's exit with a remembered status, the termination signals
// (SIGTERM, SIGINT, SIGHUP) and logind's PrepareForShutdown(true) on the system bus. Each runs the exit-request
// handler on the main thread, then ends the loop with status 0.

#include <functional>
#include <memory>

#include "shell/setup.hpp"

namespace tesmo::linux_platform {

class LoopExit final : public ExitControl {
 public:
  // Ends the GTK loop (from any thread); the process then exits with the status.
  void request_exit(int status) override;
  int status() const { return status_; }

 private:
  int status_ = kExitOk;
};

class ExitRequestSources {
 public:
  // `on_exit_request` runs on the main thread, once per request; the loop is then ended through `exit`.
  ExitRequestSources(std::function<void()> on_exit_request, LoopExit& exit);
  ~ExitRequestSources();
  ExitRequestSources(const ExitRequestSources&) = delete;
  ExitRequestSources& operator=(const ExitRequestSources&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tesmo::linux_platform
