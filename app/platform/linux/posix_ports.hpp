#pragma once
// The ports that need nothing but POSIX: the three clocks, the process environment, running helper programs and
// the console.

#include "ports/clocks.hpp"
#include "ports/console.hpp"
#include "ports/environment.hpp"
#include "ports/process_runner.hpp"

namespace tesmo::linux_platform {

// Monotonic = CLOCK_MONOTONIC (stops in suspend), continuous = CLOCK_BOOTTIME, wall = CLOCK_REALTIME; ticks are
// nanoseconds, so the timebase is 1/1.
class PosixClocks final : public Clocks {
 public:
  std::uint64_t monotonic_ticks() override;
  std::uint64_t continuous_ticks() override;
  std::optional<Timebase> timebase() override;
  WallReading wall() override;
};

class ProcessEnvironment final : public Environment {
 public:
  std::optional<std::string> get(std::string_view name) const override;
  // /proc/self/exe.
  std::optional<std::string> executable_path() const override;
};

// posix_spawn with an argument vector: no shell, no PATH lookup; descriptors other than the pipes are not
// inherited (ours are close-on-exec), nor the graphics variables Tesmo set for itself (graphics_environment.hpp).
class PosixProcessRunner final : public ProcessRunner {
 public:
  std::expected<ProcessOutput, std::string> run(const std::string& program,
                                                const std::vector<std::string>& args) override;
};

// The process's standard error, through stdio: one write and one flush per text, so lines from several threads
// do not interleave within a text.
class StderrConsole final : public Console {
 public:
  void write(std::string_view text) override;
};

}  // namespace tesmo::linux_platform
