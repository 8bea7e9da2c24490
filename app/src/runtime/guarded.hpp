#pragma once
// A value behind a mutex that remembers a holder that failed. C++ mutexes are not poisoned like some others:
// when an exception escapes while a guard is held, the state behind it may be half-changed. The guard notices
// the unwinding on release and marks the value broken; every later lock then reports `poisoned`, so command
// bodies answer "storage_unavailable" instead of working on torn state.

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
#include <thread>
#include <utility>

namespace tesmo {

enum class LockError {
  poisoned,     // a holder failed while holding the lock
  would_block,  // try_lock only: another thread holds it
};

template <class T>
class Guarded {
 public:
  class Guard {
   public:
    Guard(Guard&& other) noexcept
        : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)), uncaught_(other.uncaught_) {}
    Guard& operator=(Guard&&) = delete;
    Guard(const Guard&) = delete;
    ~Guard() {
      if (owner_ != nullptr && lock_.owns_lock()) {
        if (std::uncaught_exceptions() > uncaught_) owner_->poisoned_.store(true, std::memory_order_release);
        owner_->holder_.store(std::thread::id(), std::memory_order_relaxed);
      }
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }

    // Releases the lock before the guard goes out of scope.
    void unlock() {
      if (lock_.owns_lock()) {
        owner_->holder_.store(std::thread::id(), std::memory_order_relaxed);
        lock_.unlock();
      }
    }

   private:
    friend class Guarded;
    Guard(Guarded* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), uncaught_(std::uncaught_exceptions()) {
      owner_->holder_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    Guarded* owner_;
    std::unique_lock<std::mutex> lock_;
    int uncaught_;
  };

  template <class... Args>
  explicit Guarded(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Guarded(const Guarded&) = delete;
  Guarded& operator=(const Guarded&) = delete;

  // Waits for the lock. A poisoned value releases the lock again and answers the error.
  std::expected<Guard, LockError> lock() {
    std::unique_lock lk(mutex_);
    if (poisoned_.load(std::memory_order_acquire)) return std::unexpected(LockError::poisoned);
    return Guard(this, std::move(lk));
  }

  // Takes the lock only when it is free.
  std::expected<Guard, LockError> try_lock() {
    std::unique_lock lk(mutex_, std::try_to_lock);
    if (!lk.owns_lock()) return std::unexpected(LockError::would_block);
    if (poisoned_.load(std::memory_order_acquire)) return std::unexpected(LockError::poisoned);
    return Guard(this, std::move(lk));
  }

  bool poisoned() const { return poisoned_.load(std::memory_order_acquire); }
  // True when the calling thread holds the lock (for checks of lock discipline).
  bool held_by_current_thread() const {
    return holder_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  std::atomic<std::thread::id> holder_{};
  T value_;
};

}  // namespace tesmo
