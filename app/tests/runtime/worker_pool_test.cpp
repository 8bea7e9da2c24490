// The async runtime's workers: jobs that every worker runs once, and the job of a quiet spell.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "runtime/worker_pool.hpp"

namespace tesmo {
namespace {

// Which threads ran a job, and how often; waits (with a bound that only keeps a broken pool from hanging the
// run) until a count is reached.
class Runs {
 public:
  void record() {
    {
      std::lock_guard lock(mutex_);
      ++by_thread_[std::this_thread::get_id()];
      ++total_;
    }
    changed_.notify_all();
  }
  bool wait_for_total(int total) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return total_ >= total; });
  }
  int total() {
    std::lock_guard lock(mutex_);
    return total_;
  }
  std::map<std::thread::id, int> by_thread() {
    std::lock_guard lock(mutex_);
    return by_thread_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::thread::id, int> by_thread_;
  int total_ = 0;
};

// A task that runs until it is let go.
class Gate {
 public:
  void pass() {
    std::unique_lock lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool wait_entered() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return entered_; });
  }
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool open_ = false;
};

void expect_each_worker_ran(const std::map<std::thread::id, int>& by_thread, std::size_t workers, int times) {
  EXPECT_EQ(by_thread.size(), workers);
  for (const auto& [thread, count] : by_thread) EXPECT_EQ(count, times);
}

TEST(WorkerPool, RunOnEachReachesEveryWorkerOnceEvenWhenOneIsBusy) {
  Runs runs;
  Gate gate;
  {
    WorkerPool pool(4, "test-pool");
    ASSERT_TRUE(pool.spawn([&] { gate.pass(); }));
    ASSERT_TRUE(gate.wait_entered());
    ASSERT_TRUE(pool.run_on_each([&] { runs.record(); }));
    // The three free workers run it at once; the busy one only after its task, not some other worker for it.
    ASSERT_TRUE(runs.wait_for_total(3));
    EXPECT_EQ(runs.total(), 3);
    gate.open();
    ASSERT_TRUE(runs.wait_for_total(4));
  }
  expect_each_worker_ran(runs.by_thread(), 4, 1);
}

TEST(WorkerPool, IdleJobRunsOncePerQuietSpellAfterWork) {
  Runs idle;
  Gate gate;
  {
    // No wait before the idle job: what is checked is when it may run, not how long the pool waits.
    WorkerPool pool(3, "test-pool", WorkerPool::IdleJob{std::chrono::milliseconds(0), [&] { idle.record(); }});
    // A burst: one long task, and short ones beside it that finish before it does.
    ASSERT_TRUE(pool.spawn([&] { gate.pass(); }));
    ASSERT_TRUE(gate.wait_entered());
    Runs quick;
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pool.spawn([&] { quick.record(); }));
    ASSERT_TRUE(quick.wait_for_total(5));
    EXPECT_EQ(idle.total(), 0) << "the idle job ran while a task was running";
    gate.open();
    ASSERT_TRUE(idle.wait_for_total(1));

    // A later task makes another quiet spell, with the job once more.
    ASSERT_TRUE(pool.spawn([] {}));
    ASSERT_TRUE(idle.wait_for_total(2));
  }
  // Nothing ran after the last spell: the pool, idle since, ran the job no further time.
  EXPECT_EQ(idle.total(), 2);
}

TEST(WorkerPool, NoIdleJobWithoutATask) {
  Runs idle;
  {
    WorkerPool pool(2, "test-pool", WorkerPool::IdleJob{std::chrono::milliseconds(0), [&] { idle.record(); }});
    // Jobs run on each worker are no work of the queue: the workers wake for them and go quiet again.
    Runs marks;
    ASSERT_TRUE(pool.run_on_each([&] { marks.record(); }));
    ASSERT_TRUE(marks.wait_for_total(2));
    ASSERT_TRUE(pool.run_on_each([&] { marks.record(); }));
    ASSERT_TRUE(marks.wait_for_total(4));
  }
  EXPECT_EQ(idle.total(), 0);
}

TEST(WorkerPool, StoppingRunsWhatIsStillQueued) {
  Runs runs;
  Gate gate;
  auto pool = std::make_unique<WorkerPool>(1, "test-pool");
  ASSERT_TRUE(pool->spawn([&] { gate.pass(); }));
  ASSERT_TRUE(gate.wait_entered());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(pool->spawn([&] { runs.record(); }));
  std::thread stopper([&] { pool.reset(); });
  gate.open();
  stopper.join();
  EXPECT_EQ(runs.total(), 3);
}

}  // namespace
}  // namespace tesmo
