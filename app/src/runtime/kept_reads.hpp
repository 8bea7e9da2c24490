#pragma once
// The large reads of the bootstrap snapshot, kept from one snapshot to the next while the store holds the same
// rows: the task list, the stored rests and the focus-session window of each range.
// On a heavy user's store they are most of what the snapshot reads under the AppCore lock (about 9, 2 and 8 ms
// at 5,000 tasks and 90 days), while between two snapshots they mostly do not change.
//
// - Each is kept by the stamp of the rows it is read from (Store::rows_stamp), read once per snapshot, after the
//   stopwatch was brought up to date: the task list and the session windows by the records' stamp (tasks,
//   tags, projects, sessions: a session carries its task's title and its project's name), the stored rests by
//   the stamp of the metadata keys starting with "rest" (RowSet::RestKeys). A write of those rows through the
//   store's connection, a commit by another connection or another opening of the database (a restore reopens
//   it) changes the stamp, and at a new stamp nothing kept by it is given. The screen recorder's and the
//   clipboard capture's writes change neither stamp, and neither do the settings' writes, except the Rest
//   Space preferences: their key, "rest_space_preferences", starts with "rest", so saving them moves the rest
//   keys' stamp and the stored rests are read again. The day summaries and the heatmap, which the screen
//   recorder and every task completion change, are never kept.
// - A session window is also kept by its last report day and its length: another day (the clock passing
//   midnight or jumping) reads its window again.
// - Only what was read without an error is kept; an error is answered as it came and read again next time.
//
// What is kept is never changed once read: a snapshot holds the same values (Shared) while it writes its reply
// after the lock is released, whatever is read or written meanwhile. Used with the AppCore lock held.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// A value read from the store that a snapshot and the kept reads share; never empty, never changed.
template <class T>
class Shared {
 public:
  Shared() : value_(std::make_shared<const T>()) {}
  // Not explicit: a value just read becomes shared as it is.
  Shared(T value) : value_(std::make_shared<const T>(std::move(value))) {}
  const T& operator*() const { return *value_; }
  const T* operator->() const { return value_.get(); }
  // Another owner of the value, of no particular type: for freeing it later.
  std::shared_ptr<const void> owner() const { return value_; }

 private:
  std::shared_ptr<const T> value_;
};

class KeptReads {
 public:
  // From now on, what is kept describes the store at these stamps of its records and its rest keys: everything
  // kept at another stamp is let go. No stamp (it could not be read) lets go of what it keeps and keeps nothing
  // by it until the next call with one.
  void describe(const std::optional<tesmo_core::store::ChangeStamp>& records,
                const std::optional<tesmo_core::store::ChangeStamp>& rest_keys);
  // What was let go since the last call, for the caller to free once the lock is released: tens of thousands
  // of values take a millisecond or two to free. What is not taken is freed at the next describe.
  std::vector<std::shared_ptr<const void>> take_let_go() { return std::exchange(let_go_, {}); }

  // The task list as TaskListRead::take answered it.
  const std::optional<Shared<std::vector<tesmo_core::Task>>>& tasks() const { return tasks_; }
  const std::optional<Shared<std::vector<tesmo_core::store::MetadataEntry>>>& rest_runs() const {
    return rest_runs_;
  }
  // The sessions of the `days` report days up to `today`, when kept.
  std::optional<Shared<std::vector<tesmo_core::FocusSession>>> sessions(tesmo_core::time::LocalDate today,
                                                                       std::uint32_t days) const;

  // Each keeps a read made at the stamps last described; nothing while its stamp is unknown.
  void keep_tasks(Shared<std::vector<tesmo_core::Task>> tasks);
  void keep_rest_runs(Shared<std::vector<tesmo_core::store::MetadataEntry>> runs);
  void keep_sessions(tesmo_core::time::LocalDate today, std::uint32_t days,
                     Shared<std::vector<tesmo_core::FocusSession>> sessions);

 private:
  struct Window {
    tesmo_core::time::LocalDate today;
    std::uint32_t days = 0;
    Shared<std::vector<tesmo_core::FocusSession>> sessions;
  };
  std::optional<tesmo_core::store::ChangeStamp> records_;
  std::optional<tesmo_core::store::ChangeStamp> rest_keys_;
  std::optional<Shared<std::vector<tesmo_core::Task>>> tasks_;
  std::optional<Shared<std::vector<tesmo_core::store::MetadataEntry>>> rest_runs_;
  std::vector<Window> windows_;  // one per range (7, 30, 90): the page switches between them
  std::vector<std::shared_ptr<const void>> let_go_;
};

}  // namespace tesmo
