#pragma once
// A larger page cache for the span of one history rewrite (reclassifying an application's rows, purging a year
// of history). Those statements change rows spread over most of the table; with the default cache of about
// 2 MiB the dirty pages spill to the log and are read and written again, which doubles the time of the rewrite.
// The cache grows only as pages are used and is set back (freeing the excess) when the scope ends.

#include <cstdint>
#include <optional>
#include <string>

#include "sqlite.hpp"

namespace tesmo_core::sqlite {

// Cache size in KiB, as "PRAGMA cache_size" takes a negative value.
inline constexpr std::int64_t kRewriteCacheKib = 64 * 1024;

// Gives the connection the rewrite cache: answers the size it had when this changed it, nothing when it was
// already set as large (in pages or KiB) or the change failed, which only costs speed.
inline std::optional<std::int64_t> widen_page_cache(Connection& connection) {
  auto stmt = connection.prepare_uncached("PRAGMA cache_size");
  if (!stmt) return std::nullopt;
  auto row = stmt->step();
  if (!row || !*row) return std::nullopt;
  const std::int64_t current = stmt->column_int64(0);
  if (current < 0 && -current >= kRewriteCacheKib) return std::nullopt;
  if (!connection.exec("PRAGMA cache_size = -" + std::to_string(kRewriteCacheKib))) return std::nullopt;
  return current;
}

// Sets the cache back to `previous`, freeing the pages above it.
inline void restore_page_cache(Connection& connection, std::int64_t previous) {
  (void)connection.exec("PRAGMA cache_size = " + std::to_string(previous));
}

class ScopedPageCache {
 public:
  // A cache already set larger is left alone, and left as it is when the scope ends.
  explicit ScopedPageCache(Connection& connection) : connection_(connection), previous_(widen_page_cache(connection)) {}
  ~ScopedPageCache() {
    if (previous_) restore_page_cache(connection_, *previous_);
  }
  ScopedPageCache(const ScopedPageCache&) = delete;
  ScopedPageCache& operator=(const ScopedPageCache&) = delete;

 private:
  Connection& connection_;
  std::optional<std::int64_t> previous_;
};

}  // namespace tesmo_core::sqlite
