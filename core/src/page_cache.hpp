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

class ScopedPageCache {
 public:
  // Cache size in KiB, as "PRAGMA cache_size" takes a negative value.
  static constexpr std::int64_t kRewriteCacheKib = 64 * 1024;

  explicit ScopedPageCache(Connection& connection) : connection_(connection) {
    auto stmt = connection_.prepare_uncached("PRAGMA cache_size");
    if (!stmt) return;
    auto row = stmt->step();
    if (!row || !*row) return;
    const std::int64_t current = stmt->column_int64(0);
    // A cache already set larger (in pages or KiB) is left alone; any failure only costs speed.
    if (current < 0 && -current >= kRewriteCacheKib) return;
    if (connection_.exec("PRAGMA cache_size = -" + std::to_string(kRewriteCacheKib))) previous_ = current;
  }
  ~ScopedPageCache() {
    if (previous_) (void)connection_.exec("PRAGMA cache_size = " + std::to_string(*previous_));
  }
  ScopedPageCache(const ScopedPageCache&) = delete;
  ScopedPageCache& operator=(const ScopedPageCache&) = delete;

 private:
  Connection& connection_;
  std::optional<std::int64_t> previous_;
};

}  // namespace tesmo_core::sqlite
