#pragma once
// A value behind a mutex that remembers a holder that failed. C++ mutexes are not poisoned like some others:
// when an exception escapes while a guard is held, the state behind it may be half-changed. The guard notices
// the unwinding on release and marks the value broken; every later lock then reports `poisoned`, so command
// bodies answer "storage_unavailable" instead of working on torn state.

#include <atomic>
#include <exception>
#include <expected>
#include <mutex>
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
      if (owner_ != nullptr && lock_.owns_lock() && std::uncaught_exceptions() > uncaught_) {
        owner_->poisoned_.store(true, std::memory_order_release);
      }
    }

    T& operator*() { return owner_->value_; }
    T* operator->() { return &owner_->value_; }
    const T& operator*() const { return owner_->value_; }
    const T* operator->() const { return &owner_->value_; }

    // Releases the lock before the guard goes out of scope.
    void unlock() {
      if (lock_.owns_lock()) lock_.unlock();
    }

   private:
    friend class Guarded;
    Guard(Guarded* owner, std::unique_lock<std::mutex> lock)
        : owner_(owner), lock_(std::move(lock)), uncaught_(std::uncaught_exceptions()) {}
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

 private:
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
  T value_;
};

}  // namespace tesmo
