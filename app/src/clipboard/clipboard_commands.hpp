#pragma once
// The clipboard history's commands: the six that read and manage the items (list_clipboard_items,
// get_clipboard_image, copy_clipboard_item, toggle_clipboard_pin, delete_clipboard_item, clear_clipboard_history),
// the five of its settings (get_clipboard_settings, set_clipboard_enabled, set_clipboard_paused,
// set_clipboard_copy_feedback, update_clipboard_settings) and the three of its window (open_clipboard_window,
// close_clipboard_window, set_clipboard_window_compact).

#include "runtime/dispatch.hpp"

namespace tesmo {

// A list answers at most this many items.
inline constexpr std::uint32_t kClipboardListLimit = 300;

void register_clipboard_commands(CommandRegistry& registry);

}  // namespace tesmo
