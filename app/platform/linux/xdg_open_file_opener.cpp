#include "linux/xdg_open_file_opener.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "linux/graphics_environment.hpp"

namespace tesmo::linux_platform {

std::expected<void, std::string> XdgOpenFileOpener::open_file(const std::string& path) {
  char program[] = "xdg-open";
  std::string argument = path;
  char* argv[] = {program, argument.data(), nullptr};
  const ChildEnvironment environment;
  pid_t pid = 0;
  if (const int rc = ::posix_spawnp(&pid, program, nullptr, nullptr, argv, environment.envp()); rc != 0) {
    return std::unexpected(std::string("xdg-open: ") + std::strerror(rc));
  }
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

}  // namespace tesmo::linux_platform
