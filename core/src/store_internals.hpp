#pragma once
// The store's connection, for what works underneath the store: the free functions of the store's own files in
// core/src, and the core's tests and the benchmarks that seed or inspect a database through SQL. The
// application never reaches it: every operation it needs is a method of Store.

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

struct StoreInternals {
  static sqlite::Connection& connection(Store& store) { return store.connection(); }
  static std::int64_t& background_changes(Store& store) { return store.background_changes_; }
};

// Counts the rows a background writer (see Store::history_stamp) changes while it lives, whether its
// transaction commits or not: a rolled-back change counts in the connection's total as well.
class BackgroundWrite {
 public:
  explicit BackgroundWrite(Store& store)
      : store_(store), before_(sqlite3_total_changes64(StoreInternals::connection(store).handle())) {}
  ~BackgroundWrite() {
    StoreInternals::background_changes(store_) +=
        sqlite3_total_changes64(StoreInternals::connection(store_).handle()) - before_;
  }
  BackgroundWrite(const BackgroundWrite&) = delete;
  BackgroundWrite& operator=(const BackgroundWrite&) = delete;

 private:
  Store& store_;
  std::int64_t before_;
};

inline sqlite::Connection& connection_of(Store& store) { return StoreInternals::connection(store); }

}  // namespace tesmo_core::store
