#pragma once
// Handing the free memory of a thread's heap back to the system once the program has gone idle.

namespace tesmo {

// How much free memory at the top of a heap the C library's allocator keeps for reuse while the program works
// (set at start, see shell/allocator_tuning.hpp).
inline constexpr int kKeptHeapTopBytes = 16 * 1024 * 1024;

// Hands back what the calling thread's heap holds free, its top included, and the free pages inside every heap.
// For a thread that has gone idle after a burst of work: the next burst takes its pages again one fault at a
// time. Does nothing where the C library has no such means.
void release_thread_heap();

}  // namespace tesmo
