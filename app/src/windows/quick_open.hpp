#pragma once
// Quick search and quick capture: bring the main window forward (quick capture at its tasks page), then, 600 ms
// later, tell the pages to open quick search ("tesmo://open-quick-search") or to focus the task-capture field
// ("tesmo://focus-task-capture"). Started by the global shortcuts and by the commands open_quick_search and
// open_quick_capture. Neither path takes the AppCore lock.

#include <chrono>
#include <functional>

#include "runtime/dispatch.hpp"
#include "windows/shell_windows.hpp"

namespace tesmo {

inline constexpr std::chrono::milliseconds kQuickEventDelay{600};

// Runs a task once the delay has passed, off the main thread. The default starts a short-lived thread per call.
using DelayedRunner = std::function<void(std::chrono::milliseconds delay, std::function<void()> task)>;
void run_on_delay_thread(std::chrono::milliseconds delay, std::function<void()> task);

// The two main-thread steps. The event follows even when showing the window failed. `later` defaults to
// run_on_delay_thread.
void quick_search_step(ShellWindowContext& context, const DelayedRunner& later = {});
void quick_capture_step(ShellWindowContext& context, const DelayedRunner& later = {});

// open_quick_search and open_quick_capture: hand the step to the main thread and answer null at once, or
// "window_error" when the hand-over fails. The context (and the runner) outlive the registry.
void register_quick_commands(CommandRegistry& registry, ShellWindowContext& context, DelayedRunner later = {});

}  // namespace tesmo
