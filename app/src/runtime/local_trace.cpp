#include "runtime/local_trace.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tesmo::local_trace {

TraceSink::TraceSink(const std::optional<std::string>& path, Clocks& clocks) : clocks_(clocks) {
  if (!path || path->empty() || path->find('\0') != std::string::npos) return;
  fd_ = ::open(path->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
}

TraceSink::~TraceSink() {
  if (fd_ >= 0) ::close(fd_);
}

void TraceSink::event(std::string_view name, std::string_view details) {
  if (fd_ < 0) return;
  std::unique_lock lock(mutex_, std::try_to_lock);
  if (!lock.owns_lock()) return;
  struct stat st {};
  if (::fstat(fd_, &st) == 0 && static_cast<std::uint64_t>(st.st_size) >= kMaxTraceBytes) return;
  WallReading wall = clocks_.wall();
  std::int64_t ms = wall.sec < 0 ? 0 : wall.sec * 1000 + wall.nsec / 1'000'000;
  std::string line = fmt::format("{} {} {}\n", ms, name, details);
  std::string_view rest = line;
  while (!rest.empty()) {
    ssize_t n = ::write(fd_, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

namespace {
// Immortal: background threads may still trace while the process exits.
std::atomic<TraceSink*> g_sink{nullptr};
std::once_flag g_once;
}  // namespace

void init(const Environment& environment, Clocks& clocks) {
  std::call_once(g_once, [&] {
    auto* sink = new TraceSink(environment.get("TESMO_DIAGNOSTICS"), clocks);
    if (sink->enabled()) {
      g_sink.store(sink, std::memory_order_release);
    } else {
      delete sink;
    }
  });
}

void record_process_start(const Environment& environment, Clocks& clocks) {
  init(environment, clocks);
  event("process_start", fmt::format("pid={}", ::getpid()));
}

bool enabled() { return g_sink.load(std::memory_order_acquire) != nullptr; }

void event(std::string_view name, std::string_view details) {
  TraceSink* sink = g_sink.load(std::memory_order_acquire);
  if (sink != nullptr) sink->event(name, details);
}

std::string optional_text(const std::optional<std::uint64_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

std::string optional_text(const std::optional<std::int64_t>& value) {
  return value ? fmt::format("Some({})", *value) : std::string("None");
}

}  // namespace tesmo::local_trace
