#pragma once
// The "clipboard" window: a floating, undecorated window above the others showing the clipboard view. Built on
// first use, toggled, hidden, shrunk while there is nothing to list, and released (destroyed with its webview)
// once it stayed hidden for 60 s after a close. Window work runs on the main thread only; the release is a timer
// of the main loop, so nothing outlives the loop.

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

#include "ports/platform.hpp"
#include "runtime/dispatch.hpp"

namespace tesmo {

inline constexpr std::string_view kClipboardWindowLabel = "clipboard";
inline constexpr double kClipboardWindowWidth = 390;
inline constexpr double kClipboardWindowHeight = 580;
inline constexpr double kClipboardWindowCompactHeight = 360;
inline constexpr double kClipboardWindowMinWidth = 330;
inline constexpr double kClipboardWindowMinHeight = 300;
inline constexpr std::chrono::seconds kClipboardWindowRelease{60};

WindowSpec clipboard_window_spec();

// Main thread: the existing window, or a new hidden one.
std::expected<void, std::string> ensure_clipboard_window(Platform& platform);
// Main thread: hides a visible window; otherwise centres, shows and focuses it (building it first if needed).
// Failures are dropped.
void toggle_clipboard_window_step(Platform& platform);
// Posts the toggle to the main thread and returns at once.
void toggle_clipboard_window(Platform& platform);
// Hides the window when there is one and starts its release timer; "window_error" when the main thread cannot
// take the request.
std::expected<void, std::string> hide_clipboard_window(Platform& platform);

// open_clipboard_window, close_clipboard_window, set_clipboard_window_compact.
void register_clipboard_window_commands(CommandRegistry& registry);

}  // namespace tesmo
