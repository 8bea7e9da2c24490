// Which processes count as the program's own when a window's pid is resolved: the program itself and what it
// started (the web engine's processes, whose hidden leader windows carry the engine's class), read from the
// parent fields of a fixture /proc.
#include "linux/ewmh_frontmost_app.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tesmo_test/temp_dir.hpp"

namespace tesmo::linux_platform {
namespace {

namespace fs = std::filesystem;

void process(const fs::path& proc, std::uint32_t pid, const std::string& comm, std::uint32_t parent) {
  fs::create_directories(proc / std::to_string(pid));
  std::ofstream(proc / std::to_string(pid) / "stat")
      << pid << " (" << comm << ") S " << parent << " " << pid << " " << pid << " 0 -1 4194560 0\n";
}

TEST(EwmhFrontmostApp, ProcessesStartedByTheProgramAreItsOwn) {
  tesmo_test::TempDir dir;
  const fs::path proc = dir.path() / "proc";
  process(proc, 100, "tesmo", 1);
  process(proc, 200, "WebKitWebProcess", 100);     // started directly
  process(proc, 300, "bwrap", 100);                 // through a sandbox launcher
  process(proc, 301, "WebKitWebProcess", 300);
  process(proc, 400, "xclip (x) ) y", 1);           // another program; a comm with parentheses and spaces
  process(proc, 500, "loop", 501);                  // a fixture cycle ends after a few steps
  process(proc, 501, "loop", 500);
  process(proc, 600, "a", 601);                     // too far down to be one of the engine's helpers
  process(proc, 601, "b", 602);
  process(proc, 602, "c", 603);
  process(proc, 603, "d", 604);
  process(proc, 604, "e", 100);
  struct Case {
    std::uint32_t pid;
    bool own;
  } cases[] = {{100, true}, {200, true}, {301, true}, {400, false}, {500, false}, {600, false}, {999, false},
               {1, false}};
  for (const Case& c : cases) EXPECT_EQ(started_by(proc.string(), c.pid, 100), c.own) << c.pid;
  EXPECT_FALSE(started_by(proc.string(), 200, 0));
}

}  // namespace
}  // namespace tesmo::linux_platform
