#pragma once
// Handing the free memory of the heap back to the system once the program has gone idle.

namespace tesmo {

// Hands back every free page of the heap, its top included: for the moment the program goes idle (start-up's
// first page load, the end of a burst of commands), whose next burst takes its pages again one fault at a time.
// The program allocates from one heap (shell/allocator_tuning.hpp), so this covers what every thread freed.
// Does nothing where the C library has no such means.
void release_free_heap();

}  // namespace tesmo
