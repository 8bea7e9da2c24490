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

// The number of children of this process: all of them, or only those that ended and were not reaped.
int children(bool zombies_only) {
  int count = 0;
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
    if (parent == self && (!zombies_only || state == "Z")) ++count;
  }
  return count;
}

TEST(XdgOpenFileOpener, StartsTheOpenerWithThePathAsOneArgumentAndReapsIt) {
  tesmo_test::TempDir dir;
  const fs::path script = dir.path() / "xdg-open";
  const fs::path record = dir.path() / "argv";
  // The record appears whole (written aside, then renamed), so its presence means the opener has run.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" << record.string() << ".part' && mv '"
                        << record.string() << ".part' '" << record.string() << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path != nullptr ? old_path : "";
  ::setenv("PATH", (dir.path().string() + ":/usr/bin:/bin").c_str(), 1);

  linux_platform::XdgOpenFileOpener opener;
  const std::string target = "/tmp/Tesmo Third-Party Notices.md; echo $HOME";
  ASSERT_TRUE(opener.open_file(target));
  // The opener's child ends after the rename; it is gone from the process table only once it has been reaped.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while ((!fs::exists(record) || children(false) > 0) && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(testing::read_file(record), "1\n" + target + "\n");
  EXPECT_EQ(children(true), 0) << "the ended opener was never reaped";
  EXPECT_EQ(children(false), 0);

  ::setenv("PATH", (dir.path() / "empty").c_str(), 1);
  EXPECT_FALSE(opener.open_file(target));
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace tesmo
