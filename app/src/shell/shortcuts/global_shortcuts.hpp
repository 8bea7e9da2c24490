#pragma once
// The three global shortcuts (clipboard panel of the Living Island, quick search, quick capture): their stored
// accelerators and failure flags, registration at start-up, the commands set_shortcut and get_shortcut_settings.
// The metadata table is the only record of what was registered: "registered" in a reply is read from it.

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/shortcuts/shortcut_dtos.hpp"
#include "runtime/dispatch.hpp"
#include "windows/quick_open.hpp"
#include "windows/shell_windows.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

class SharedState;

struct ShortcutAction {
  const char* id;                   // "clipboard", "quick_search", "quick_capture"
  const char* display_name;         // "Clipboard", "Quick Search", "Quick Capture" (never translated)
  const char* accelerator_key;      // "shortcut_clipboard", ...
  const char* default_accelerator;  // "CmdOrCtrl+Shift+V", ...
  const char* settings_error_key;   // "shortcut_clipboard_error", ... (read by the shortcut settings)
  const char* clipboard_error_key;  // "clipboard_shortcut_error", ... (read by the clipboard settings)
};

// Exact, case-sensitive match of the action id; null for any other text.
const ShortcutAction* find_shortcut_action(std::string_view id);

// The stored accelerator text unchanged (also an empty one); the default when the key is absent or unreadable.
std::string shortcut_accelerator_from_store(tesmo_core::store::Store& store, std::string_view action_id);
// Writes the accelerator and both failure flags ("1" when the accelerator is not empty and was not registered,
// else "0"). Write errors are ignored.
void record_shortcut_state(tesmo_core::store::Store& store, std::string_view action_id, std::string_view accelerator,
                           bool registered);
ShortcutSettingsDto shortcut_settings_from_store(tesmo_core::store::Store& store);

// What the shortcut machinery needs: the window context (for the press handlers). Outlives every registration.
struct ShortcutContext {
  ShellWindowContext& windows;
};

// Registers the accelerator with the facility and the action's press handler; a blank accelerator succeeds
// without registering. The error is the facility's message text. Main thread only.
std::expected<void, std::string> register_tool_shortcut(ShortcutContext& context, std::string_view action_id,
                                                        const std::string& accelerator);

// Start-up: with AppCore locked and the store open, registers each action's stored accelerator and records the
// outcome. Answers the failures as (action id, error text) in action order, for the caller to write to standard
// error once the lock is released (setup's shortcut step). Nothing happens when the lock is poisoned or the
// store is closed. Main thread only.
std::vector<std::pair<std::string, std::string>> register_stored_shortcuts(ShortcutContext& context,
                                                                           SharedState& state);

// set_shortcut and get_shortcut_settings. The context outlives the registry.
void register_shortcut_commands(CommandRegistry& registry, ShortcutContext& context);

}  // namespace tesmo
