#include "shell/allocator_tuning.hpp"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "runtime/heap_release.hpp"

namespace tesmo {

namespace {

// Blocks below this come from the heap rather than from a mapping of their own (which is unmapped when freed).
constexpr int kMmapThresholdBytes = 16 * 1024 * 1024;
// Free memory at the top of a heap is handed back only beyond this much; the program also trims its heaps
// explicitly once a page has loaded and once its threads go idle, so an idle program does not keep what start-up
// and the last burst of commands used.
constexpr int kTrimThresholdBytes = kKeptHeapTopBytes;

}  // namespace

void tune_allocator_for_reuse() {
#if defined(__GLIBC__)
  ::mallopt(M_MMAP_THRESHOLD, kMmapThresholdBytes);
  ::mallopt(M_TRIM_THRESHOLD, kTrimThresholdBytes);
#endif
}

}  // namespace tesmo
