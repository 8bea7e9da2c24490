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

// The small blocks a thread's allocator keeps for that thread's reuse go back to its heap only as the thread ends;
// kept near the heap's top they hold up its trim (release_thread_heap), and the trimmer taken before the end gives
// the top back once the thread is joined.
TEST(HeapRelease, AnEndedThreadsHeapIsTrimmedByItsTrimmer) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator stands in for the C library's";
#else
  (void)::mallopt(M_TRIM_THRESHOLD, kKeptHeapTopBytes);
  HeapTrimmer trimmer;
  std::thread([&] {
    std::vector<void*> blocks(80'000);
    for (void*& block : blocks) {
      block = ::malloc(100);
      std::memset(block, 1, 100);
    }
    // The last few freed first: the thread keeps them for reuse, at the top of its heap.
    for (std::size_t i = blocks.size() - 7; i < blocks.size(); ++i) ::free(blocks[i]);
    for (std::size_t i = 0; i + 7 < blocks.size(); ++i) ::free(blocks[i]);
    blocks = {};
    release_thread_heap();
    trimmer = HeapTrimmer::take();
  }).join();
  const std::size_t kept = ::mallinfo2().arena;
  trimmer.trim();
  const std::size_t left = ::mallinfo2().arena;
  EXPECT_GE(kept, left + 6 * 1024 * 1024) << "kept " << kept << " bytes, left " << left;
  trimmer.trim();  // a second time: nothing left to do
#endif
}

}  // namespace
}  // namespace tesmo
