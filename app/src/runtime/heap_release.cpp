#include "runtime/heap_release.hpp"

#include <cstdlib>  // defines __GLIBC__ on the GNU C library

#if defined(__GLIBC__)
#include <malloc.h>

#include <mutex>
#endif

namespace tesmo {

#if defined(__GLIBC__)
namespace {

// Every thread but the first allocates from a heap of its own (an arena), and glibc's malloc_trim gives back only
// the free chunks inside such a heap, never the free memory at its top, which is where a large reply built and
// freed on that thread ends up. That top shrinks only when a free in the heap leaves a free chunk of at least
// 64 KiB while the top is above the trim threshold. So the threshold goes down to the allocator's default for a
// moment and the thread frees a block of that size that it has just taken from its own heap (from the top or from
// a free chunk, it does not matter): that free trims the top down to the allocator's small pad.
constexpr int kIdleTrimThresholdBytes = 128 * 1024;
constexpr std::size_t kTrimmingBlockBytes = 96 * 1024;  // above the 64 KiB that trims, below any mmap threshold

// The threshold is one setting for the whole process: threads lower and restore it one at a time, so that one
// does not restore it under another's trim. Other threads that free a large block meanwhile merely trim as well.
std::mutex lowered_threshold;

// Frees `block` with the trim threshold lowered for a moment: a free of 64 KiB or more then trims the top of the
// heap the block came from, whichever thread frees it.
void free_trimming(void* block) {
  std::lock_guard lock(lowered_threshold);
  (void)::mallopt(M_TRIM_THRESHOLD, kIdleTrimThresholdBytes);
  ::free(block);
  (void)::mallopt(M_TRIM_THRESHOLD, kKeptHeapTopBytes);
}

}  // namespace
#endif

void release_thread_heap() {
#if defined(__GLIBC__)
  void* block = ::malloc(kTrimmingBlockBytes);
  // The block is never used: the empty asm keeps the compiler from dropping the pair of calls.
  asm volatile("" : : "r"(block) : "memory");
  free_trimming(block);
  (void)::malloc_trim(0);
#endif
}

HeapTrimmer HeapTrimmer::take() {
  HeapTrimmer trimmer;
#if defined(__GLIBC__)
  trimmer.block_ = ::malloc(kTrimmingBlockBytes);
#endif
  return trimmer;
}

void HeapTrimmer::trim() {
#if defined(__GLIBC__)
  if (block_ == nullptr) return;
  free_trimming(std::exchange(block_, nullptr));
  // The pages of the free chunks below the top, those blocks among them, go back as well.
  (void)::malloc_trim(0);
#endif
}

}  // namespace tesmo
