#pragma once
// How the C library's allocator hands memory back to the system, set once at process start.

namespace tesmo {

// Keeps freed heap memory for reuse up to a bound instead of returning it at once. A large read such as the
// bootstrap snapshot of a heavy user's database builds and frees several megabytes per call; with the
// allocator's defaults those pages go back to the system after every call and each later call takes them again
// one page fault at a time, which on a virtual machine costs milliseconds while the AppCore lock is held. Does
// nothing where the C library has no such settings.
void tune_allocator_for_reuse();

}  // namespace tesmo
