#pragma once
// The one setting of the C library's allocator, made once at process start before any thread exists.

namespace tesmo {

// Every thread allocates from the one heap. With the allocator's default of a heap per thread, the large replies
// built and freed on the workers leave free memory at the top of each worker's heap, which no trim from another
// thread can hand back; with one heap, the single trim when the program goes idle (runtime/heap_release.hpp)
// returns all of it. Does nothing where the C library has no such setting.
void use_one_heap();

}  // namespace tesmo
