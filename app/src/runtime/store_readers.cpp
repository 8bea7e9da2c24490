#include "runtime/store_readers.hpp"

#include <sched.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include "runtime/heap_release.hpp"
#include "runtime/thread_name.hpp"

namespace tesmo {

namespace store = tesmo_core::store;

std::size_t usable_cores() {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  if (::sched_getaffinity(0, sizeof mask, &mask) == 0) {
    const int count = CPU_COUNT(&mask);
    if (count > 0) return static_cast<std::size_t>(count);
  }
  return std::max<std::size_t>(std::thread::hardware_concurrency(), 1);
}

struct StoreReaders::Worker {
  explicit Worker(store::Store opened) : store(std::move(opened)) {}
  std::optional<store::Store> store;  // closed while the reader is idle
  bool begun = false;                 // a transaction of begin_snapshots is open for the next round
  std::thread thread;
  bool ended = false;          // its thread has ended, closed, and waits to be joined
  HeapTrimmer trimmer;         // what that thread left to trim its heap once it has ended
};

tesmo_core::Result<std::unique_ptr<StoreReaders>> StoreReaders::open(const std::filesystem::path& path,
                                                                     const tesmo_core::time::ReportZone& zone,
                                                                     std::size_t count, std::chrono::milliseconds keep) {
  std::unique_ptr<StoreReaders> readers(new StoreReaders());
  readers->keep_ = keep;
  readers->path_ = path;
  readers->zone_ = zone;
  for (std::size_t i = 0; i < std::max<std::size_t>(count, 1); ++i) {
    auto opened = store::Store::open_reader(path, zone);
    if (!opened) return std::unexpected(opened.error());
    readers->workers_.push_back(std::make_unique<Worker>(std::move(*opened)));
  }
  // The threads start only once every reader is open, so a refusal has none to stop.
  std::lock_guard lock(readers->mutex_);
  for (std::size_t i = 0; i < readers->workers_.size(); ++i) readers->launch(i, true);
  return readers;
}

StoreReaders::~StoreReaders() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& worker : workers_) {
    if (worker->thread.joinable()) worker->thread.join();
    worker->trimmer.trim();
  }
}

void StoreReaders::launch(std::size_t index, bool holding) {
  Worker& worker = *workers_[index];
  // A thread that ended when its reader went idle is joined first, and the heap it used trimmed: only now has
  // the C library taken back the blocks that thread kept for its own reuse, which were scattered through it.
  if (worker.thread.joinable()) worker.thread.join();
  worker.trimmer.trim();
  worker.ended = false;
  // The new thread takes the requests made from now on.
  worker.thread = std::thread([this, &worker, index, holding, seen = round_, reopened = reopening_round_] {
    set_current_thread_name("tesmo-reader-" + std::to_string(index + 1));
    serve(worker, seen, reopened, holding);
  });
}

void StoreReaders::relaunch_ended() {
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (workers_[i]->ended) launch(i, false);
  }
}

tesmo_core::Result<bool> StoreReaders::open_connection(Worker& worker) {
  if (worker.store) return false;
  auto opened = store::Store::open_reader(path_, *zone_);
  if (!opened) return std::unexpected(opened.error());
  worker.store.emplace(std::move(*opened));
  return true;
}

void StoreReaders::serve(Worker& worker, std::uint64_t seen, std::uint64_t reopened, bool holding) {
  // `holding`: the reader's connection is open and has not been idle for `keep_` yet.
  while (true) {
    {
      std::unique_lock lock(mutex_);
      const auto called = [&] {
        return stopping_ || round_ != seen || reopening_round_ != reopened || (release_now_ && holding && !worker.begun);
      };
      // A transaction begun for the next round keeps its connection however long that round takes to come: it
      // reads the moment the transaction holds.
      const bool quiet = holding && !worker.begun && !wake_.wait_for(lock, keep_, called);
      if (!quiet) wake_.wait(lock, called);
      if (stopping_) return;
      if (quiet || (release_now_ && holding && !worker.begun && round_ == seen && reopening_round_ == reopened)) {
        // No round came for a while, or the program went idle: the reader closes its connection on its own thread
        // (the only one using it), hands back what its heap keeps free and ends, so that it holds next to nothing
        // until it is opened again. Opening costs about as much as reading a share of one snapshot, so it waits
        // for a quiet spell rather than for the end of each round.
        ++releasing_;
        lock.unlock();
        worker.store.reset();
        release_thread_heap();
        worker.trimmer = HeapTrimmer::take();
        lock.lock();
        ++closed_;
        worker.ended = true;
        if (--releasing_ == 0) idle_.notify_all();
        return;
      }
      if (reopening_round_ != reopened) {
        reopened = reopening_round_;
        lock.unlock();
        auto opened = open_connection(worker);
        holding = worker.store.has_value();
        lock.lock();
        if (opened && *opened) --closed_;
        if (!opened && !reopen_error_) reopen_error_ = opened.error();
        if (--reopening_ == 0) idle_.notify_all();
        // A round that came meanwhile is taken on the next pass.
        continue;
      }
      if (round_ == seen) continue;  // asked to release while in no state to
      seen = round_;
    }
    // Closed while idle and not opened before this round: it opens now, on this thread. Rounds that run after the
    // caller's lock is released find their readers open, with their transactions begun (begin_snapshots).
    if (!worker.store) {
      if (auto opened = open_connection(worker); opened && *opened) {
        std::lock_guard lock(mutex_);
        --closed_;
      }
    }
    // One that cannot open takes no job: the others and the caller's store read them all.
    if (worker.store) {
      drain(*worker.store);
      // A transaction begun for this round (begin_snapshots) ends with the reader's part of it.
      worker.store->end_read_snapshot();
    }
    holding = worker.store.has_value();
    std::lock_guard lock(mutex_);
    worker.begun = false;
    if (--busy_ == 0) idle_.notify_all();
  }
}

void StoreReaders::ask_reopening() {
  relaunch_ended();
  reopen_error_.reset();
  reopening_ = workers_.size();
  ++reopening_round_;
  wake_.notify_all();
}

void StoreReaders::reopen_begin() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return releasing_ == 0; });
  // Open already, or being opened for another caller: reopen_wait waits for that.
  if (closed_ == 0 || reopening_ > 0) return;
  ask_reopening();
}

tesmo_core::Result<void> StoreReaders::reopen_wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return reopening_ == 0; });
  if (closed_ > 0 && reopen_error_) return std::unexpected(*reopen_error_);
  return {};
}

void StoreReaders::release_idle() {
  std::unique_lock lock(mutex_);
  if (busy_ > 0 || reopening_ > 0) return;  // in use: each closes once its own keep has passed
  release_now_ = true;
  wake_.notify_all();
  // Readers with a transaction begun keep it for their round.
  const auto released = [&] {
    if (releasing_ > 0) return false;
    for (const auto& worker : workers_) {
      if (worker->store && !worker->begun) return false;
    }
    return true;
  };
  idle_.wait(lock, released);
  release_now_ = false;
  for (auto& worker : workers_) {
    // Ended, and no longer running: joined now (its heap trimmed), started again when next asked for.
    if (worker->ended && worker->thread.joinable()) {
      worker->thread.join();
      worker->trimmer.trim();
    }
  }
}

std::size_t StoreReaders::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

tesmo_core::Result<void> StoreReaders::begin_snapshots() {
  // The readers' connections are used here, on the caller's thread, only while none of them is in a round, being
  // opened or closing; holding the mutex keeps them so until every transaction is begun.
  std::unique_lock lock(mutex_);
  const auto settled = [&] { return busy_ == 0 && releasing_ == 0 && reopening_ == 0; };
  idle_.wait(lock, settled);
  if (closed_ > 0) {
    // The caller did not open them again before its lock: they open now, still side by side.
    ask_reopening();
    idle_.wait(lock, settled);
    if (closed_ > 0) {
      if (reopen_error_) return std::unexpected(*reopen_error_);
      return std::unexpected(tesmo_core::Error::invalid("reader connection"));
    }
  }
  for (std::size_t i = 0; i < workers_.size(); ++i) {
    if (auto begun = workers_[i]->store->begin_read_snapshot(); !begun) {
      for (std::size_t j = 0; j < i; ++j) {
        workers_[j]->store->end_read_snapshot();
        workers_[j]->begun = false;
      }
      return begun;
    }
    workers_[i]->begun = true;
  }
  return {};
}

void StoreReaders::start(std::span<const Job> jobs) {
  {
    std::unique_lock lock(mutex_);
    // A reader still closing would end without taking part in the round: it is started again once it has ended.
    idle_.wait(lock, [&] { return releasing_ == 0; });
    jobs_ = jobs;
    errors_.assign(jobs.size(), nullptr);
    next_.store(0, std::memory_order_relaxed);
    relaunch_ended();
    busy_ = workers_.size();
    ++round_;
  }
  wake_.notify_all();
}

void StoreReaders::drain(store::Store& store) {
  // Each job is taken exactly once, by whoever comes first: a reader that wakes late simply finds less to do.
  for (std::size_t i = next_.fetch_add(1, std::memory_order_relaxed); i < jobs_.size();
       i = next_.fetch_add(1, std::memory_order_relaxed)) {
    try {
      jobs_[i](store);
    } catch (...) {
      errors_[i] = std::current_exception();
    }
  }
}

void StoreReaders::wait() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [&] { return busy_ == 0; });
  jobs_ = {};
}

std::exception_ptr StoreReaders::first_error() {
  for (const auto& error : errors_) {
    if (error) return error;
  }
  return nullptr;
}

StoreReaders::Round::Round(StoreReaders* readers, std::span<const Job> jobs) : readers_(readers), jobs_(jobs) {
  if (readers_ != nullptr && !jobs_.empty()) readers_->start(jobs_);
}

StoreReaders::Round::~Round() {
  // Left without finish (the caller's own work threw): the readers still run every job, and this waits for them.
  if (!finished_ && readers_ != nullptr && !jobs_.empty()) readers_->wait();
}

void StoreReaders::Round::finish(store::Store& own) {
  if (finished_) return;
  finished_ = true;
  if (readers_ == nullptr) {
    for (const Job& job : jobs_) job(own);
    return;
  }
  if (jobs_.empty()) return;
  readers_->drain(own);
  readers_->wait();
  if (auto error = readers_->first_error()) std::rethrow_exception(error);
}

}  // namespace tesmo
