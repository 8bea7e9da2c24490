#pragma once
// Records every run and answers with a scripted result per program (default: the program cannot be started).

#include <map>
#include <mutex>

#include "ports/process_runner.hpp"

namespace tesmo::fake {

struct ProcessCall {
  std::string program;
  std::vector<std::string> args;
};

class FakeProcessRunner final : public ProcessRunner {
 public:
  std::expected<ProcessOutput, std::string> run(const std::string& program,
                                                const std::vector<std::string>& args) override;

  void script(const std::string& program, std::expected<ProcessOutput, std::string> result);
  std::vector<ProcessCall> calls() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::expected<ProcessOutput, std::string>> scripts_;
  std::vector<ProcessCall> calls_;
};

}  // namespace tesmo::fake
