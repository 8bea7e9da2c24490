// Reads handed to reader connections and their threads.
#include <pthread.h>
#include <sched.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "runtime/store_readers.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo {
namespace {

using tesmo_core::store::Store;
using tesmo_core::time::ReportZone;

const ReportZone& zone() {
  static const ReportZone shanghai = *ReportZone::find("Asia/Shanghai");
  return shanghai;
}

struct Fixture {
  tesmo_test::TempDir dir;
  std::filesystem::path path = dir.path() / "tesmo.sqlite3";
  Store store = [this] {
    auto opened = Store::open(path, zone());
    if (!opened) throw std::runtime_error(opened.error().message());
    return std::move(*opened);
  }();
};

TEST(StoreReaders, EveryJobRunsOnceAndSeesWhatTheStoreCommitted) {
  Fixture f;
  // Readers that release their memory at once after each round, so that rounds also meet released readers.
  auto readers = StoreReaders::open(f.path, zone(), 3, std::chrono::milliseconds(0));
  ASSERT_TRUE(readers.has_value()) << readers.error().message();
  ASSERT_EQ((*readers)->size(), 3u);
  for (int round = 0; round < 20; ++round) {
    // Each round reads the value written just before it.
    ASSERT_TRUE(f.store.set_metadata("probe", std::to_string(round)).has_value());
    constexpr std::size_t kJobs = 40;
    std::vector<std::atomic<int>> runs(kJobs);
    std::vector<std::string> seen(kJobs);
    std::vector<const Store*> by(kJobs);
    std::vector<StoreReaders::Job> jobs;
    for (std::size_t i = 0; i < kJobs; ++i) {
      jobs.emplace_back([&, i](Store& store) {
        runs[i].fetch_add(1);
        seen[i] = store.get_metadata("probe").value().value_or("");
        by[i] = &store;
      });
    }
    StoreReaders::Round(readers->get(), jobs).finish(f.store);
    std::set<const Store*> stores;
    for (std::size_t i = 0; i < kJobs; ++i) {
      EXPECT_EQ(runs[i].load(), 1) << "job " << i;
      EXPECT_EQ(seen[i], std::to_string(round)) << "job " << i;
      stores.insert(by[i]);
    }
    EXPECT_LE(stores.size(), 4u);  // three readers and the caller's store at most
  }
}

TEST(StoreReaders, TheFirstJobsExceptionComesBackOnceAllHaveRun) {
  Fixture f;
  auto readers = StoreReaders::open(f.path, zone(), 2);
  ASSERT_TRUE(readers.has_value()) << readers.error().message();
  std::atomic<int> done = 0;
  std::vector<StoreReaders::Job> jobs;
  for (int i = 0; i < 12; ++i) {
    jobs.emplace_back([&, i](Store&) {
      done.fetch_add(1);
      if (i == 4 || i == 9) throw std::runtime_error("job " + std::to_string(i));
    });
  }
  try {
    StoreReaders::Round(readers->get(), jobs).finish(f.store);
    ADD_FAILURE() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "job 4");
  }
  EXPECT_EQ(done.load(), 12);
  // The readers serve the next round as before.
  std::atomic<int> again = 0;
  std::vector<StoreReaders::Job> next(5, [&](Store&) { again.fetch_add(1); });
  StoreReaders::Round(readers->get(), next).finish(f.store);
  EXPECT_EQ(again.load(), 5);
}

TEST(StoreReaders, ARoundLeftUnfinishedStillWaitsForItsJobs) {
  Fixture f;
  auto readers = StoreReaders::open(f.path, zone(), 2);
  ASSERT_TRUE(readers.has_value()) << readers.error().message();
  std::atomic<int> done = 0;
  std::vector<StoreReaders::Job> jobs(8, [&](Store& store) {
    (void)store.get_metadata("probe");
    done.fetch_add(1);
  });
  try {
    StoreReaders::Round round(readers->get(), jobs);
    throw std::runtime_error("the caller's own work failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(done.load(), 8);
}

TEST(StoreReaders, WithoutReadersTheJobsRunInOrderOnTheCallersStore) {
  Fixture f;
  std::vector<int> order;
  std::vector<StoreReaders::Job> jobs;
  for (int i = 0; i < 4; ++i) {
    jobs.emplace_back([&, i](Store& store) {
      EXPECT_EQ(&store, &f.store);
      order.push_back(i);
    });
  }
  StoreReaders::Round(nullptr, jobs).finish(f.store);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

// The cores a thread may run on are its affinity mask's, whatever the machine has.
TEST(StoreReaders, UsableCoresFollowTheAffinityMask) {
  cpu_set_t mask;
  ASSERT_EQ(::sched_getaffinity(0, sizeof mask, &mask), 0);
  EXPECT_EQ(usable_cores(), static_cast<std::size_t>(CPU_COUNT(&mask)));
  int first = 0;
  while (!CPU_ISSET(first, &mask)) ++first;
  std::size_t pinned = 0;
  std::thread([&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (::pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0) pinned = usable_cores();
  }).join();
  EXPECT_EQ(pinned, 1u);
}

// Waits until every reader has closed its connection after its keep, or a second has passed.
bool all_closed(StoreReaders& readers) {
  for (int i = 0; i < 1000 && readers.closed() < readers.size(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return readers.closed() == readers.size();
}

// The values a round's jobs read of "probe", and on which stores.
struct ProbeRound {
  std::vector<std::string> seen = std::vector<std::string>(12);
  std::vector<const Store*> by = std::vector<const Store*>(12);

  void run(StoreReaders& readers, Store& own) {
    std::vector<StoreReaders::Job> jobs;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      jobs.emplace_back([this, i](Store& store) {
        seen[i] = store.get_metadata("probe").value().value_or("");
        by[i] = &store;
      });
    }
    StoreReaders::Round(&readers, jobs).finish(own);
  }
  bool saw_only(const std::string& value) const {
    return std::all_of(seen.begin(), seen.end(), [&](const std::string& one) { return one == value; });
  }
};

// Readers on the fixture's file that read `value` of "probe" in one round and then, idle for their keep, closed
// their connections.
void open_readers_left_idle(Fixture& f, std::unique_ptr<StoreReaders>& out, std::size_t count,
                            std::chrono::milliseconds keep, const std::string& value) {
  auto opened = StoreReaders::open(f.path, zone(), count, keep);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  out = std::move(*opened);
  ASSERT_TRUE(f.store.set_metadata("probe", value).has_value());
  ProbeRound().run(*out, f.store);
  ASSERT_TRUE(all_closed(*out));
}

// Readers idle for their keep close their connections; opened again before a round (as a caller does before its
// lock), or in the round itself, they read what was committed while they were closed, and a transaction begun on
// reopened readers still holds its moment against a later commit.
TEST(StoreReaders, ReadersClosedWhileIdleOpenAgainAndReadTheStoreAsItIsNow) {
  Fixture f;
  std::unique_ptr<StoreReaders> opened;
  ASSERT_NO_FATAL_FAILURE(open_readers_left_idle(f, opened, 3, std::chrono::milliseconds(20), "before"));
  StoreReaders& readers = *opened;

  // Opened again ahead of the round.
  ASSERT_TRUE(f.store.set_metadata("probe", "while closed").has_value());
  readers.reopen_begin();
  ASSERT_TRUE(readers.reopen_wait().has_value());
  EXPECT_EQ(readers.closed(), 0u);
  ASSERT_TRUE(readers.begin_snapshots().has_value());
  // The caller's own share reads on a connection of its own whose transaction begins at the same moment.
  auto own = Store::open_reader(f.path, zone());
  ASSERT_TRUE(own.has_value()) << own.error().message();
  ASSERT_TRUE(own->begin_read_snapshot().has_value());
  ASSERT_TRUE(f.store.set_metadata("probe", "after the snapshot").has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // past the keep: a begun reader stays open
  ProbeRound begun;
  begun.run(readers, *own);
  own->end_read_snapshot();
  EXPECT_TRUE(begun.saw_only("while closed"));

  // Not opened beforehand: begin_snapshots opens them; without it the round does, each on its thread.
  for (bool begin : {true, false}) {
    SCOPED_TRACE(begin ? "begin_snapshots" : "round");
    ASSERT_TRUE(all_closed(readers));
    ASSERT_TRUE(f.store.set_metadata("probe", begin ? "one" : "two").has_value());
    if (begin) {
      ASSERT_TRUE(readers.begin_snapshots().has_value());
    }
    ProbeRound round;
    round.run(readers, f.store);
    EXPECT_TRUE(round.saw_only(begin ? "one" : "two"));
  }
  // Reopening readers that are open does nothing.
  readers.reopen_begin();
  EXPECT_TRUE(readers.reopen_wait().has_value());
}

// The program's idle release closes readers at once, whatever their keep; they open again for the next round.
TEST(StoreReaders, TheIdleReleaseClosesReadersBeforeTheirKeep) {
  Fixture f;
  auto opened = StoreReaders::open(f.path, zone(), 3);
  ASSERT_TRUE(opened.has_value()) << opened.error().message();
  StoreReaders& readers = **opened;
  ProbeRound().run(readers, f.store);
  readers.release_idle();
  EXPECT_EQ(readers.closed(), 3u);
  readers.release_idle();  // nothing left to close
  ASSERT_TRUE(f.store.set_metadata("probe", "after the release").has_value());
  ProbeRound round;
  round.run(readers, f.store);
  EXPECT_TRUE(round.saw_only("after the release"));
  EXPECT_EQ(readers.closed(), 0u);
}

// A reader that cannot open again (here the file is gone) answers the error, stays closed, and takes no job of a
// round: the caller's store reads them all. Once the file is back the readers open again.
TEST(StoreReaders, AReaderThatCannotOpenAgainLeavesItsJobsToTheCaller) {
  Fixture f;
  std::unique_ptr<StoreReaders> opened;
  ASSERT_NO_FATAL_FAILURE(open_readers_left_idle(f, opened, 2, std::chrono::milliseconds(10), "kept"));
  StoreReaders& readers = *opened;
  const std::filesystem::path away = f.dir.path() / "away.sqlite3";
  std::filesystem::rename(f.path, away);

  readers.reopen_begin();
  EXPECT_FALSE(readers.reopen_wait().has_value());
  EXPECT_EQ(readers.closed(), 2u);
  EXPECT_FALSE(readers.begin_snapshots().has_value());
  ProbeRound round;
  round.run(readers, f.store);  // the store's open connection still reads the renamed file
  EXPECT_TRUE(round.saw_only("kept"));
  EXPECT_TRUE(std::all_of(round.by.begin(), round.by.end(), [&](const Store* by) { return by == &f.store; }));

  std::filesystem::rename(away, f.path);
  readers.reopen_begin();
  EXPECT_TRUE(readers.reopen_wait().has_value());
  EXPECT_EQ(readers.closed(), 0u);
}

TEST(StoreReaders, AFileThatCannotBeReadIsRefused) {
  tesmo_test::TempDir dir;
  EXPECT_FALSE(StoreReaders::open(dir.path() / "missing.sqlite3", zone(), 2).has_value());
}

}  // namespace
}  // namespace tesmo
