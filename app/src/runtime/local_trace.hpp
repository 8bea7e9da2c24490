#pragma once
// The opt-in diagnostics trace. When TESMO_DIAGNOSTICS names a file that does not exist yet, the program creates
// it owner-only and appends one line per life-cycle event: "<wall ms> <name> <details>\n". Lines carry only ids,
// numbers and fixed words. Recording never waits: a busy sink drops the event. The file stops growing once it
// holds 8 MiB. Every failure is silent; tracing never changes what the program does.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ports/clocks.hpp"
#include "ports/environment.hpp"

namespace tesmo::local_trace {

inline constexpr std::uint64_t kMaxTraceBytes = 8u * 1024u * 1024u;

// One trace file. The process uses one instance (below); tests build their own.
class TraceSink {
 public:
  // Opens `path` as a new file (it must not exist) with mode 0600; an absent or unopenable path leaves the
  // sink disabled.
  TraceSink(const std::optional<std::string>& path, Clocks& clocks);
  ~TraceSink();
  TraceSink(const TraceSink&) = delete;
  TraceSink& operator=(const TraceSink&) = delete;

  bool enabled() const { return fd_ >= 0; }
  // Writes one line, unless another thread is writing right now or the file is full.
  void event(std::string_view name, std::string_view details);

 private:
  int fd_ = -1;
  Clocks& clocks_;
  std::mutex mutex_;
};

// Sets up the process-wide sink from TESMO_DIAGNOSTICS, once; later calls do nothing. The clocks must live for
// the rest of the process.
void init(const Environment& environment, Clocks& clocks);
// The process entry's first step: sets up the process-wide sink (init) and records "process_start" with
// "pid=" and the process id, so that a trace always begins with the start of its process.
void record_process_start(const Environment& environment, Clocks& clocks);
// True when the process-wide sink writes; lets callers skip building costly details.
bool enabled();
// Records one event in the process-wide sink; nothing before init or when tracing is off.
void event(std::string_view name, std::string_view details = {});

// "Some(v)" or "None", the form the trace uses for optional values.
std::string optional_text(const std::optional<std::uint64_t>& value);
std::string optional_text(const std::optional<std::int64_t>& value);

}  // namespace tesmo::local_trace
