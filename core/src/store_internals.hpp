#pragma once
// The store's connection, for what works underneath the store: the free functions of the store's own files in
// core/src, and the core's tests and the benchmarks that seed or inspect a database through SQL. The
// application never reaches it: every operation it needs is a method of Store.

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

struct StoreInternals {
  static sqlite::Connection& connection(Store& store) { return store.connection(); }
};

inline sqlite::Connection& connection_of(Store& store) { return StoreInternals::connection(store); }

}  // namespace tesmo_core::store
