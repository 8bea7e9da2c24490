#pragma once
// Quick search and quick capture: bring the main window forward (quick capture at its tasks page), then, 600 ms
// later (a delayed post to the main thread), tell the pages to open quick search ("tesmo://open-quick-search")
// or to focus the task-capture field ("tesmo://focus-task-capture"). Started by the global shortcuts and by the
// commands open_quick_search and open_quick_capture. Neither path takes the AppCore lock.

#include <chrono>

#include "runtime/dispatch.hpp"
#include "windows/shell_windows.hpp"

namespace tesmo {

inline constexpr std::chrono::milliseconds kQuickEventDelay{600};

// The two main-thread steps. The event follows even when showing the window failed; it is dropped when the
// main loop has closed meanwhile.
void quick_search_step(ShellWindowContext& context);
void quick_capture_step(ShellWindowContext& context);

// open_quick_search and open_quick_capture: hand the step to the main thread and answer null at once, or
// "window_error" when the hand-over fails. The context outlives the registry.
void register_quick_commands(CommandRegistry& registry, ShellWindowContext& context);

}  // namespace tesmo
