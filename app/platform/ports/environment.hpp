#pragma once
// The process environment and the program's own location.

#include <optional>
#include <string>
#include <string_view>

namespace tesmo {

class Environment {
 public:
  virtual ~Environment() = default;
  // The variable's raw bytes; absent when unset.
  virtual std::optional<std::string> get(std::string_view name) const = 0;
  // Absolute path of the running executable; absent when it cannot be determined.
  virtual std::optional<std::string> executable_path() const = 0;
};

}  // namespace tesmo
