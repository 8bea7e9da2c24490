#pragma once
// The async runtime of the command bodies: a fixed set of worker threads taking tasks in FIFO order. Bodies run
// several at a time and serialise on the AppCore lock themselves.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tesmo {

class WorkerPool {
 public:
  // Starts `threads` workers named "<name_prefix>-<n>".
  explicit WorkerPool(std::size_t threads = 4, std::string name_prefix = "tesmo-async");
  // Runs what is still queued, then joins the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues the task; false once the pool is stopping.
  bool spawn(std::function<void()> task);

 private:
  void run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tesmo
