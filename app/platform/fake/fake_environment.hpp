#pragma once
// An environment the test fills in.

#include <map>
#include <mutex>

#include "ports/environment.hpp"

namespace tesmo::fake {

class FakeEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  std::optional<std::string> executable_path() const override;

  void set(const std::string& name, const std::string& value);
  void unset(const std::string& name);
  void set_executable_path(std::optional<std::string> path);

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string, std::less<>> vars_;
  std::optional<std::string> exe_ = "/opt/tesmo/bin/tesmo";
};

}  // namespace tesmo::fake
