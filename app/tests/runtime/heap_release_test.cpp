// A thread's heap hands back the free memory at its top.
#include <malloc.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "runtime/heap_release.hpp"

namespace tesmo {
namespace {

TEST(HeapRelease, TheFreedTopOfAThreadsHeapGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#else
  (void)::mallopt(M_TRIM_THRESHOLD, kKeptHeapTopBytes);  // as the program sets it at start
  std::size_t kept = 0;
  std::size_t left = 0;
  std::thread([&] {
    // About 8 MiB in small blocks, all freed again: they merge into the top of this thread's heap, which keeps
    // them, being below the trim threshold.
    std::vector<void*> blocks(80'000);
    for (void*& block : blocks) {
      block = ::malloc(100);
      std::memset(block, 1, 100);
    }
    for (void* block : blocks) ::free(block);
    blocks = {};
    kept = ::mallinfo2().arena;
    release_thread_heap();
    left = ::mallinfo2().arena;
  }).join();
  EXPECT_GE(kept, left + 6 * 1024 * 1024) << "kept " << kept << " bytes, left " << left;
#endif
}

}  // namespace
}  // namespace tesmo
