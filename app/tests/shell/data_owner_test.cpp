#include "shell/data_owner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <thread>

#include "fake/fake_environment.hpp"
#include "fake/fake_main_thread.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::data_owner {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

mode_t mode_of(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

TEST(DataOwner, TakesThePrivateFolderAndRefusesASecondOwner) {
  tesmo_test::TempDir tmp;
  // HOME is the test's own folder, owned by the user running the test.
  fake::FakeEnvironment env;
  env.set("HOME", tmp.path().string());
  const fs::path folder = tmp.path() / "a" / "data";
  auto owner = DataOwner::acquire(folder, env);
  ASSERT_TRUE(owner) << owner.error().message;
  EXPECT_EQ(owner->dir(), fs::canonical(folder));
  EXPECT_EQ(mode_of(folder), 0700u);
  // Its missing parent is a shared place and takes the usual mode under the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(mode_of(tmp.path() / "a"), 0777u & ~mask);
  const fs::path lock = folder / kLockName;
  EXPECT_EQ(mode_of(lock), 0600u);
  EXPECT_EQ(fs::file_size(lock), 0u);
  EXPECT_NE(::fcntl(owner->lock_fd(), F_GETFD) & FD_CLOEXEC, 0) << "a child must never keep the lock";

  // Through another path form (a link to the folder) the same lock is met.
  fs::create_directory_symlink(folder, tmp.path() / "link");
  auto second = DataOwner::acquire(tmp.path() / "link", env);
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, std::errc::operation_would_block);

  { auto moved = std::move(*owner); }
  EXPECT_TRUE(fs::exists(lock)) << "the lock file is never deleted";
  auto again = DataOwner::acquire(folder, env);
  EXPECT_TRUE(again) << "released with its owner";
}

TEST(DataOwner, RefusalsOfTheFolder) {
  tesmo_test::TempDir tmp;
  // HOME is the test's own folder, owned by the user running the test.
  fake::FakeEnvironment env;
  env.set("HOME", tmp.path().string());
  auto relative = DataOwner::acquire("relative/dir", env);
  ASSERT_FALSE(relative);
  EXPECT_EQ(relative.error().message, "data directory must be absolute");

  const fs::path folder = tmp.path() / "d";
  fs::create_directory(folder);
  std::ofstream(tmp.path() / "elsewhere").put('x');
  fs::create_symlink(tmp.path() / "elsewhere", folder / kLockName);
  auto linked = DataOwner::acquire(folder, env);
  ASSERT_FALSE(linked);
  EXPECT_EQ(linked.error().message, "unsafe lock path");

  // An existing lock file is reused without being truncated.
  const fs::path other = tmp.path() / "e";
  fs::create_directory(other);
  std::ofstream(other / kLockName) << "keep";
  ASSERT_TRUE(DataOwner::acquire(other, env));
  EXPECT_EQ(fs::file_size(other / kLockName), 4u);
}

TEST(DataOwner, RequestNamesAndPendingList) {
  EXPECT_TRUE(DataOwner::is_request_name(".tesmo-activate-0b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f"));
  EXPECT_FALSE(DataOwner::is_request_name(".tesmo-activate-"));
  EXPECT_FALSE(DataOwner::is_request_name(".tesmo-activate-not-a-uuid"));
  EXPECT_FALSE(DataOwner::is_request_name("tesmo-activate-0b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f"));

  tesmo_test::TempDir tmp;
  const std::string good = ".tesmo-activate-0b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f";
  std::ofstream(tmp.path() / good).flush();
  std::ofstream(tmp.path() / ".tesmo-activate-zzz").flush();
  fs::create_directory(tmp.path() / ".tesmo-activate-1b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f");
  auto pending = DataOwner::pending_activations(tmp.path());
  ASSERT_TRUE(pending);
  ASSERT_EQ(pending->size(), 1u);
  EXPECT_EQ((*pending)[0].filename(), good);
}

TEST(DataOwner, ActivationTimesOutAndCleansUpOrSucceedsWhenTaken) {
  tesmo_test::TempDir tmp;
  auto timed_out = DataOwner::request_activation(tmp.path(), 200ms);
  ASSERT_FALSE(timed_out);
  EXPECT_EQ(timed_out.error().message, "existing Tesmo instance did not confirm panel activation");
  EXPECT_TRUE(DataOwner::pending_activations(tmp.path())->empty());

  // The owner looks until the request is there, and the asker waits far longer than a loaded machine needs for
  // that: the wait ends as soon as the request is taken.
  std::atomic<bool> asked{false};
  std::thread owner([&] {
    const auto give_up = std::chrono::steady_clock::now() + 60s;
    while (!asked.load() && std::chrono::steady_clock::now() < give_up) {
      auto pending = DataOwner::pending_activations(tmp.path());
      if (pending && !pending->empty()) {
        EXPECT_EQ(mode_of((*pending)[0]), 0600u);
        fs::remove((*pending)[0]);
        return;
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  EXPECT_TRUE(DataOwner::request_activation(tmp.path(), 60s));
  asked = true;
  owner.join();
}

// The listener shows the panel for a request, confirms it and deletes the request; a failed confirmation is
// retried up to three times per poll and the request stays.
TEST(DataOwner, ListenerShowsConfirmsAndDeletes) {
  tesmo_test::TempDir tmp;
  fake::FakeMainThread main;
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> activations{0};
  std::atomic<bool> ready{false};
  ActivationSteps steps{[&](bool any) -> std::optional<bool> {
                          if (!any) return std::nullopt;
                          ++activations;
                          return true;
                        },
                        [&] { return ready.load(); }};
  ASSERT_TRUE(start_activation_listener(main, steps, shutdown, tmp.path(), {10ms, 200ms, 5ms}));
  const fs::path request = tmp.path() / ".tesmo-activate-0b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f";
  std::ofstream(request).flush();
  auto pump_until = [&](auto done, int rounds = 2000) {
    for (int i = 0; i < rounds && !done(); ++i) {
      main.run_pending();
      std::this_thread::sleep_for(1ms);
    }
  };
  pump_until([&] { return activations.load() >= 3; });
  EXPECT_TRUE(fs::exists(request)) << "not confirmed: the request stays";
  ready = true;
  pump_until([&] { return !fs::exists(request); });
  EXPECT_FALSE(fs::exists(request));
  shutdown->store(true);
  pump_until([] { return false; }, 300);  // lets the thread see the flag before the fake main thread goes
}

// Steps that show the panel at once and count how often.
ActivationSteps counting_steps(std::atomic<int>& activations) {
  return {[&activations](bool any) -> std::optional<bool> {
            if (!any) return std::nullopt;
            ++activations;
            return true;
          },
          [] { return true; }};
}

void pump_for(fake::FakeMainThread& main, std::chrono::milliseconds span, const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end && !done()) {
    main.run_pending();
    std::this_thread::sleep_for(1ms);
  }
}

// True once an inotify instance of this process watches `folder` (its fdinfo names the folder's inode).
bool inotify_watches(const fs::path& folder) {
  struct stat st;
  if (::stat(folder.c_str(), &st) != 0) return false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/fdinfo", ec)) {
    std::ifstream info(entry.path());
    for (std::string line; std::getline(info, line);) {
      if (line.rfind("inotify wd:", 0) != 0) continue;
      const auto at = line.find(" ino:");
      if (at == std::string::npos) continue;
      if (std::stoull(line.substr(at + 5), nullptr, 16) == static_cast<unsigned long long>(st.st_ino)) return true;
    }
  }
  return false;
}

// The folder is watched, not polled: with the next poll a minute away a request is still shown and taken within
// moments, and new files that are no requests wake nothing.
TEST(DataOwner, ListenerWakesOnARequestAndOnNothingElse) {
  tesmo_test::TempDir tmp;
  fake::FakeMainThread main;
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> activations{0};
  ASSERT_TRUE(start_activation_listener(main, counting_steps(activations), shutdown, tmp.path(),
                                        {60s, 200ms, 5ms, 60s}));
  // A name made before the watch exists would only be seen at the next poll, a minute away.
  pump_for(main, 60s, [&] { return inotify_watches(tmp.path()); });
  ASSERT_TRUE(inotify_watches(tmp.path())) << "the listener never watched the folder";
  std::ofstream(tmp.path() / "tesmo.sqlite3-wal").flush();
  std::ofstream(tmp.path() / ".tesmo-activate-not-a-uuid").flush();
  pump_for(main, 500ms, [] { return false; });
  EXPECT_EQ(activations.load(), 0);

  const fs::path request = tmp.path() / ".tesmo-activate-0b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f";
  std::ofstream(request).flush();
  pump_for(main, 5s, [&] { return !fs::exists(request); });
  EXPECT_FALSE(fs::exists(request));
  EXPECT_EQ(activations.load(), 1);
  EXPECT_TRUE(fs::exists(tmp.path() / ".tesmo-activate-not-a-uuid")) << "never deleted";
  shutdown->store(true);
}

// A request left by a second process that was killed while it waited is taken one poll period after start.
TEST(DataOwner, ListenerTakesARequestLeftBeforeItStarted) {
  tesmo_test::TempDir tmp;
  fake::FakeMainThread main;
  auto shutdown = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> activations{0};
  const fs::path left = tmp.path() / ".tesmo-activate-1b7f2a64-5f2e-4b0b-9d3e-2f1f3c4d5e6f";
  std::ofstream(left).flush();
  ASSERT_TRUE(start_activation_listener(main, counting_steps(activations), shutdown, tmp.path(),
                                        {20ms, 200ms, 5ms, 60s}));
  pump_for(main, 5s, [&] { return !fs::exists(left); });
  EXPECT_FALSE(fs::exists(left));
  EXPECT_EQ(activations.load(), 1);
  shutdown->store(true);
}

}  // namespace
}  // namespace tesmo::data_owner
