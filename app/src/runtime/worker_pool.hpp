#pragma once
// The async runtime of the command bodies: a fixed set of worker threads taking tasks in FIFO order. Bodies run
// several at a time and serialise on the AppCore lock themselves.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesmo {

class WorkerPool {
 public:
  // What the pool runs once it has run nothing for `after` following a task: once per such quiet spell, however
  // many tasks came before it, on one worker, and never while a task runs or waits. May be empty.
  struct IdleJob {
    std::chrono::milliseconds after;
    std::function<void()> job;
  };

  // Starts `threads` workers named "<name_prefix>-<n>"; without an idle job the pool runs none.
  explicit WorkerPool(std::size_t threads = 4, std::string name_prefix = "tesmo-async", IdleJob idle = {});
  // Runs what is still queued, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; false once the pool is stopping.
  bool spawn(std::function<void()> task);
  // Has every worker run `job` once, on its own thread, after the task it is running and before the queued ones
  // it takes next; false once the pool is stopping.
  bool run_on_each(std::function<void()> job);
  std::size_t size() const { return threads_.size(); }

 private:
  using Shared = std::shared_ptr<const std::function<void()>>;
  void run(std::size_t worker);
  void post_to_each(const Shared& job);  // with mutex_ held

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::deque<Shared>> own_;  // by worker: what that worker alone runs
  bool stopping_ = false;
  std::size_t running_ = 0;  // tasks of the queue being run
  bool worked_ = false;      // a task has run since the idle job last went out
  std::chrono::steady_clock::time_point quiet_since_;
  std::chrono::milliseconds idle_after_;
  std::function<void()> idle_job_;
  std::vector<std::thread> threads_;
};

}  // namespace tesmo
