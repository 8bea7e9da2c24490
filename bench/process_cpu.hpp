#pragma once
// The CPU a process has used and the processes it started, read from /proc: shared by the benches that measure
// a webview and its web processes from inside the program that shows it (event_delivery, tick_floor).
#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// The fields of /proc/<pid>/stat after the command name (the state is [0], the parent [1]); empty once it is gone.
inline std::vector<std::string> stat_fields(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto close = stat.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream rest(stat.substr(close + 2));
  for (std::string field; rest >> field;) fields.push_back(field);
  return fields;
}

// User and system clock ticks the process has used.
inline long cpu_ticks(pid_t pid) {
  const auto f = stat_fields(pid);
  return f.size() > 12 ? std::stol(f[11]) + std::stol(f[12]) : 0;
}

// The processes this program started (its web and network processes).
inline std::vector<pid_t> children() {
  std::vector<pid_t> out;
  const pid_t self = getpid();
  if (GDir* dir = g_dir_open("/proc", 0, nullptr)) {
    while (const char* name = g_dir_read_name(dir)) {
      const pid_t pid = std::atoi(name);
      if (pid <= 0) continue;
      const auto f = stat_fields(pid);
      if (f.size() > 1 && std::atoi(f[1].c_str()) == self) out.push_back(pid);
    }
    g_dir_close(dir);
  }
  return out;
}

}  // namespace bench
