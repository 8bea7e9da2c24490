#include "fake/fake_process_runner.hpp"

namespace tesmo::fake {

std::expected<ProcessOutput, std::string> FakeProcessRunner::run(const std::string& program,
                                                                 const std::vector<std::string>& args) {
  std::lock_guard lock(mutex_);
  calls_.push_back({program, args});
  auto it = scripts_.find(program);
  if (it == scripts_.end()) return std::unexpected("No such file or directory");
  return it->second;
}

void FakeProcessRunner::script(const std::string& program, std::expected<ProcessOutput, std::string> result) {
  std::lock_guard lock(mutex_);
  scripts_.insert_or_assign(program, std::move(result));
}

std::vector<ProcessCall> FakeProcessRunner::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

}  // namespace tesmo::fake
