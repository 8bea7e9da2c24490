// The store's kept rewrite cache (see tesmo_core/store.hpp).

#include "page_cache.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo_core::store {

void Store::keep_rewrite_page_cache() {
  if (!kept_cache_from_) kept_cache_from_ = sqlite::widen_page_cache(connection());
}

void Store::release_rewrite_page_cache() {
  if (!kept_cache_from_) return;
  sqlite::restore_page_cache(connection(), *kept_cache_from_);
  kept_cache_from_.reset();
}

}  // namespace tesmo_core::store
