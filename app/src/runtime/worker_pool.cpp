#include "runtime/worker_pool.hpp"

#include <fmt/format.h>

#include "runtime/thread_name.hpp"

namespace tesmo {

WorkerPool::WorkerPool(std::size_t threads, std::string name_prefix, IdleJob idle)
    : idle_after_(idle.after), idle_job_(std::move(idle.job)) {
  if (threads == 0) threads = 1;
  own_.resize(threads);
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    threads_.emplace_back([this, i, name = fmt::format("{}-{}", name_prefix, i + 1)] {
      set_current_thread_name(name);
      run(i);
    });
  }
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

bool WorkerPool::spawn(std::function<void()> task) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    queue_.push_back(std::move(task));
  }
  wake_.notify_one();
  return true;
}

bool WorkerPool::run_on_each(std::function<void()> job) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    post_to_each(std::make_shared<const std::function<void()>>(std::move(job)));
  }
  wake_.notify_all();
  return true;
}

void WorkerPool::post_to_each(const Shared& job) {
  for (auto& own : own_) own.push_back(job);
}

void WorkerPool::run(std::size_t worker) {
  for (;;) {
    Shared own;
    std::function<void()> task;
    {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (!own_[worker].empty()) {
          own = std::move(own_[worker].front());
          own_[worker].pop_front();
          break;
        }
        if (!queue_.empty()) {
          task = std::move(queue_.front());
          queue_.pop_front();
          ++running_;
          break;
        }
        if (stopping_) return;
        if (!idle_job_ || !worked_ || running_ > 0) {
          wake_.wait(lock);
          continue;
        }
        // The worker that finished the last task keeps the time; a task that comes first wakes some worker,
        // and the quiet spell starts again when the last running task is done.
        const auto due = quiet_since_ + idle_after_;
        if (std::chrono::steady_clock::now() < due) {
          wake_.wait_until(lock, due);
          continue;
        }
        worked_ = false;
        lock.unlock();
        idle_job_();
        lock.lock();
      }
    }
    if (own) {
      (*own)();
      continue;
    }
    task();
    std::lock_guard lock(mutex_);
    worked_ = true;
    if (--running_ == 0) quiet_since_ = std::chrono::steady_clock::now();
  }
}

}  // namespace tesmo
