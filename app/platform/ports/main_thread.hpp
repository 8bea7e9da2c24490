#pragma once
// The main thread's task queue. Windows, webviews, the tray and shortcuts live on the main thread only; every
// other thread hands work to it through this port. One FIFO queue with one wake-up source, so that redraws and
// events keep the order in which they were posted. A task may also be posted for later (post_after): a timer of
// the main loop, so that nothing needs a thread of its own only to wait.

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace tesmo {

enum class MainThreadError {
  closed,     // the loop no longer accepts work
  timed_out,  // the task was posted but did not finish in time (it may still run later)
};

class MainThread {
 public:
  using Task = std::function<void()>;

  virtual ~MainThread() = default;

  // True when called on the main thread.
  virtual bool is_main_thread() const = 0;

  // Queues the task behind everything posted before it and returns at once; false when the loop is closed.
  virtual bool post(Task task) = 0;

  // Queues the task once `delay` has passed (at once for a delay of zero or less) and returns at once; false
  // when the loop is closed. When it is due the task joins the queue behind what was posted before; a loop that
  // closes meanwhile drops it. Callable from any thread.
  virtual bool post_after(std::chrono::milliseconds delay, Task task) = 0;

  // Runs the task at once when called on the main thread, else posts it without waiting.
  bool run_or_post(Task task) {
    if (is_main_thread()) {
      task();
      return true;
    }
    return post(std::move(task));
  }

  // Runs f on the main thread and waits at most `timeout` for its result. On the main thread itself f runs at
  // once (waiting there would never end). The shared state lets a late finish after a timeout land harmlessly.
  // Never call this while holding the AppCore lock: main-thread tasks take that lock themselves.
  template <class F, class R = std::invoke_result_t<F&>>
  auto post_and_wait(F f, std::chrono::milliseconds timeout)
      -> std::expected<std::conditional_t<std::is_void_v<R>, std::monostate, R>, MainThreadError>;

 protected:
  // Called by post_and_wait on the waiting thread just before it starts to wait (lets test executors check
  // that no caller waits while holding a lock the main thread needs).
  virtual void before_wait() {}
};

template <class F, class R>
auto MainThread::post_and_wait(F f, std::chrono::milliseconds timeout)
    -> std::expected<std::conditional_t<std::is_void_v<R>, std::monostate, R>, MainThreadError> {
  using Value = std::conditional_t<std::is_void_v<R>, std::monostate, R>;
  auto call = [&f]() -> Value {
    if constexpr (std::is_void_v<R>) {
      f();
      return std::monostate{};
    } else {
      return f();
    }
  };
  if (is_main_thread()) return call();

  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Value> value;
  };
  auto shared = std::make_shared<Shared>();
  bool posted = post([shared, f = std::move(f)]() mutable {
    Value v = [&]() -> Value {
      if constexpr (std::is_void_v<R>) {
        f();
        return std::monostate{};
      } else {
        return f();
      }
    }();
    std::lock_guard lock(shared->mutex);
    shared->value.emplace(std::move(v));
    shared->done.notify_all();
  });
  if (!posted) return std::unexpected(MainThreadError::closed);
  before_wait();
  std::unique_lock lock(shared->mutex);
  if (!shared->done.wait_for(lock, timeout, [&] { return shared->value.has_value(); })) {
    return std::unexpected(MainThreadError::timed_out);
  }
  return std::move(*shared->value);
}

}  // namespace tesmo
