#pragma once
// Runs a helper program by absolute path with an argument vector (no shell, no PATH lookup) and collects its
// output.

#include <expected>
#include <string>
#include <vector>

namespace tesmo {

struct ProcessOutput {
  std::string standard_output;  // raw bytes
  std::string standard_error;   // raw bytes
  int exit_status = 0;          // exit code, or 128 + signal number
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  // Starts `program` with `args` (argv[1..]) and waits for it. The error is a text for diagnostics when the
  // program could not be started.
  virtual std::expected<ProcessOutput, std::string> run(const std::string& program,
                                                        const std::vector<std::string>& args) = 0;
};

}  // namespace tesmo
