#pragma once
// Handing the free memory of a thread's heap back to the system once the program has gone idle.

#include <utility>

namespace tesmo {

// How much free memory at the top of a heap the C library's allocator keeps for reuse while the program works
// (set at start, see shell/allocator_tuning.hpp).
inline constexpr int kKeptHeapTopBytes = 16 * 1024 * 1024;

// Hands back what the calling thread's heap holds free, its top included, and the free pages inside every heap.
// For a thread that has gone idle after a burst of work: the next burst takes its pages again one fault at a
// time. Does nothing where the C library has no such means.
void release_thread_heap();

// For a thread about to end after release_thread_heap: the blocks the C library keeps for each thread's own reuse
// (small ones of each size) still lie scattered through its heap, and go back to that heap only as the thread ends,
// where nothing trims it. So the thread takes a block of its heap (take) that another thread frees once this one
// has been joined (trim, or on destruction), with the same effect as release_thread_heap: the heap's top, now free
// of those blocks, goes back to the system.
class HeapTrimmer {
 public:
  HeapTrimmer() = default;
  static HeapTrimmer take();
  HeapTrimmer(HeapTrimmer&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  HeapTrimmer& operator=(HeapTrimmer&& other) noexcept {
    if (this != &other) {
      trim();
      block_ = std::exchange(other.block_, nullptr);
    }
    return *this;
  }
  ~HeapTrimmer() { trim(); }
  void trim();

 private:
  void* block_ = nullptr;
};

}  // namespace tesmo
