#pragma once
// Read-only connections on the store's file, each with a thread of its own, so that the independent reads of one
// command run side by side instead of one after another. They are used only while the caller holds the AppCore
// lock: nothing writes the database meanwhile (every writer takes that lock), so each reader sees exactly what the
// writing store committed last. A round may run after the lock is released only on read transactions begun while
// it was held (begin_snapshots, Store::begin_read_snapshot for the caller's own connection), which keep showing
// that moment's data whatever is committed later; the caller then keeps the readers to itself until it gives them
// back under the lock (the bootstrap lends them out of SnapshotReading). A reader that saw no round for a while
// closes its connection on its own thread (its schema, cached statements, page cache and mapping go with it) and
// ends that thread, whose heap is trimmed once it is joined, so that idle readers hold next to no memory while a
// burst of rounds finds its connection still open. They open again on a thread of their own each, side by side,
// when asked (reopen_begin, reopen_wait; the bootstrap asks after its reply), or else as the next round or
// begin_snapshots needs them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "tesmo_core/error.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// How many cores this thread may run on: the count of its CPU affinity mask (a process pinned with taskset or
// by its service manager inherits it), the machine's count where the mask cannot be read, at least 1.
std::size_t usable_cores();

class StoreReaders {
 public:
  using Job = std::function<void(tesmo_core::store::Store&)>;

  // Opens `count` readers (at least one) on the database at `path` and starts their threads. The first reader
  // that cannot open refuses the whole with its error. Each reader closes its connection once `keep` has passed
  // after a round (or a reopening) without another.
  static tesmo_core::Result<std::unique_ptr<StoreReaders>> open(const std::filesystem::path& path,
                                                                const tesmo_core::time::ReportZone& zone,
                                                                std::size_t count,
                                                                std::chrono::milliseconds keep = kKeepPages);
  static constexpr std::chrono::milliseconds kKeepPages{5000};
  StoreReaders(const StoreReaders&) = delete;
  StoreReaders& operator=(const StoreReaders&) = delete;
  // Stops and joins the threads; call it between rounds only.
  ~StoreReaders();

  std::size_t size() const { return workers_.size(); }

  // Has every reader whose connection was closed while idle open it again, each on its own thread and side by
  // side; reopen_wait waits for them, so the caller may do other work in between, or not wait at all. Opening them
  // outside the caller's lock keeps it from lengthening the hold. Without closed readers both do nothing. A reader
  // that cannot open stays closed; reopen_wait answers the first such error.
  void reopen_begin();
  tesmo_core::Result<void> reopen_wait();
  // Readers whose connection is closed right now.
  std::size_t closed() const;
  // For the program's idle release: readers in no round close their connections now, as if their keep had passed,
  // and the heaps their ended threads used are trimmed. Readers that are in use are left to their keep.
  void release_idle();

  // Begins a read transaction on every reader (Store::begin_read_snapshot), between rounds: the next round's
  // jobs then read what was committed now, even when it runs after the caller's lock is released. Each reader
  // ends its own transaction once it has taken its part of that round. A reader closed while idle is opened first
  // (reopen_begin), should the caller not have done so. Should one fail to open or to begin, none is left begun,
  // and its error is answered.
  tesmo_core::Result<void> begin_snapshots();

  // One run of jobs: starts them on the readers' threads at once. The caller may do work of its own meanwhile and
  // then calls finish, which runs the jobs no reader has taken yet on the caller's store and returns when all
  // have finished. A round always waits for its jobs before it ends, so what they refer to outlives them.
  class Round {
   public:
    Round(StoreReaders* readers, std::span<const Job> jobs);
    Round(const Round&) = delete;
    Round& operator=(const Round&) = delete;
    ~Round();
    // Runs what is left with `own`, waits for the readers, then throws the first exception (by job order) that a
    // job threw, if any. Without readers every job runs here, in order. A reader closed while idle opens its
    // connection on its own thread as the round starts, and takes no job if it cannot.
    void finish(tesmo_core::store::Store& own);

   private:
    StoreReaders* readers_;
    std::span<const Job> jobs_;
    bool finished_ = false;
  };

 private:
  struct Worker;
  StoreReaders() = default;
  void start(std::span<const Job> jobs);
  void drain(tesmo_core::store::Store& store);
  void wait();
  std::exception_ptr first_error();
  void serve(Worker& worker, std::uint64_t seen, std::uint64_t reopened, bool holding);
  // With the mutex held: starts reader `index`'s thread, joining the one that ended before it.
  void launch(std::size_t index, bool holding);
  void relaunch_ended();
  // Opens the worker's connection if it is closed: true when it did.
  tesmo_core::Result<bool> open_connection(Worker& worker);
  // With the mutex held, and no reader in a round, opening or closing: asks every reader to open again.
  void ask_reopening();

  std::filesystem::path path_;
  std::optional<tesmo_core::time::ReportZone> zone_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;  // a new round, or stop
  std::condition_variable idle_;  // the last reader left the round
  std::uint64_t round_ = 0;
  bool stopping_ = false;
  std::size_t busy_ = 0;  // readers still in the current round
  std::size_t releasing_ = 0;  // readers handing their memory back, on their own threads
  std::uint64_t reopening_round_ = 0;  // asked to open again by reopen_begin
  std::size_t reopening_ = 0;  // readers still answering that request
  std::size_t closed_ = 0;     // readers whose connection is closed
  bool release_now_ = false;   // release_idle is waiting for idle readers to close
  std::optional<tesmo_core::Error> reopen_error_;  // the first reader's that could not open again
  std::span<const Job> jobs_;
  std::vector<std::exception_ptr> errors_;  // by job, written only by the job's runner
  std::atomic<std::size_t> next_{0};        // the next job nobody has taken
  std::chrono::milliseconds keep_ = kKeepPages;
  std::vector<std::unique_ptr<Worker>> workers_;
};

}  // namespace tesmo
