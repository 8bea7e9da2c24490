#include "fake/fake_main_thread.hpp"

namespace tesmo::fake {

FakeMainThread::FakeMainThread() : main_id_(std::this_thread::get_id()) {}

bool FakeMainThread::is_main_thread() const {
  std::lock_guard lock(mutex_);
  return std::this_thread::get_id() == main_id_;
}

bool FakeMainThread::post(Task task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  queue_.push_back(std::move(task));
  ++posted_total_;
  return true;
}

void FakeMainThread::claim_main_thread() {
  std::lock_guard lock(mutex_);
  main_id_ = std::this_thread::get_id();
}

void FakeMainThread::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
}

bool FakeMainThread::run_one() {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.pop_front();
  }
  task();
  return true;
}

std::size_t FakeMainThread::run_pending() {
  std::size_t ran = 0;
  while (run_one()) ++ran;
  return ran;
}

std::size_t FakeMainThread::pending() const {
  std::lock_guard lock(mutex_);
  return queue_.size();
}

std::size_t FakeMainThread::posted_total() const {
  std::lock_guard lock(mutex_);
  return posted_total_;
}

void FakeMainThread::set_wait_check(std::function<void()> check) {
  std::lock_guard lock(mutex_);
  wait_check_ = std::move(check);
}

void FakeMainThread::before_wait() {
  std::function<void()> check;
  {
    std::lock_guard lock(mutex_);
    check = wait_check_;
  }
  if (check) check();
}

}  // namespace tesmo::fake
