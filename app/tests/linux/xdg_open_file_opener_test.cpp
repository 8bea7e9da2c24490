// The file opener starts "xdg-open" from PATH with the path as one argument, does not wait, and reaps the child.
#include "linux/xdg_open_file_opener.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "support/storage_harness.hpp"

namespace tesmo {
namespace {

namespace fs = std::filesystem;

// The number of zombie children of this process.
int zombie_children() {
  int zombies = 0;
  const std::string self = std::to_string(::getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    const auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string state, parent;
    rest >> state >> parent;
    if (state == "Z" && parent == self) ++zombies;
  }
  return zombies;
}

TEST(XdgOpenFileOpener, StartsTheOpenerWithThePathAsOneArgumentAndReapsIt) {
  tesmo_test::TempDir dir;
  const fs::path script = dir.path() / "xdg-open";
  const fs::path record = dir.path() / "argv";
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);

  linux_platform::XdgOpenFileOpener opener;
  const std::string target = "/tmp/Tesmo Third-Party Notices.md; echo $HOME";
  ASSERT_TRUE(opener.open_file(target));
  for (int i = 0; i < 200 && (!fs::exists(record) || fs::file_size(record) == 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(testing::read_file(record), "1\n" + target + "\n");
  EXPECT_EQ(zombie_children(), 0);

  ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
  EXPECT_FALSE(opener.open_file(target));
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace tesmo
