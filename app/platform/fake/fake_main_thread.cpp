#include "fake/fake_main_thread.hpp"

#include <algorithm>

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

bool FakeMainThread::post_after(std::chrono::milliseconds delay, Task task) {
  std::lock_guard lock(mutex_);
  if (closed_) return false;
  delayed_.push_back({now_ + std::max(delay, std::chrono::milliseconds(0)), delayed_posts_++, std::move(task)});
  return true;
}

bool FakeMainThread::release_due(std::chrono::milliseconds until) {
  std::lock_guard lock(mutex_);
  auto earliest = std::min_element(delayed_.begin(), delayed_.end(), [](const Delayed& a, const Delayed& b) {
    return a.due != b.due ? a.due < b.due : a.order < b.order;
  });
  if (earliest == delayed_.end() || earliest->due > until) return false;
  now_ = std::max(now_, earliest->due);
  Task task = std::move(earliest->task);
  delayed_.erase(earliest);
  // A closed loop drops what falls due, as the real loop's refused post does.
  if (!closed_) queue_.push_back(std::move(task));
  return true;
}

std::size_t FakeMainThread::advance(std::chrono::milliseconds by) {
  std::chrono::milliseconds until;
  {
    std::lock_guard lock(mutex_);
    until = now_ + std::max(by, std::chrono::milliseconds(0));
  }
  std::size_t ran = run_pending();
  while (release_due(until)) ran += run_pending();
  std::lock_guard lock(mutex_);
  now_ = until;
  return ran;
}

std::chrono::milliseconds FakeMainThread::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

std::size_t FakeMainThread::delayed() const {
  std::lock_guard lock(mutex_);
  return delayed_.size();
}

std::optional<std::chrono::milliseconds> FakeMainThread::next_delay() const {
  std::lock_guard lock(mutex_);
  if (delayed_.empty()) return std::nullopt;
  auto earliest = std::min_element(delayed_.begin(), delayed_.end(),
                                   [](const Delayed& a, const Delayed& b) { return a.due < b.due; });
  return earliest->due - now_;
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
