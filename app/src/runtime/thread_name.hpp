#pragma once
// Names of our own threads. The kernel keeps only 15 bytes of a thread name, and every "tesmo-…" name is
// longer, so the full name is kept per thread for traces and tests while /proc shows the cut form.

#include <string>
#include <string_view>

namespace tesmo {

// Names the calling thread: the full name in our registry, its first 15 bytes for the kernel.
void set_current_thread_name(std::string_view full_name);
// The full name given to the calling thread, or empty when it was never named.
const std::string& current_thread_name();

}  // namespace tesmo
