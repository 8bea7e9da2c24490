#pragma once
// The tray icon "tesmo": its menu (ids, labels in the current language, drawn icons), the menu handler and the
// icon handler, and building the icon at start-up.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ports/tray.hpp"
#include "windows/shell_windows.hpp"

namespace tesmo {

class SharedState;
struct TrayControls;

inline constexpr std::string_view kTrayIconId = "tesmo";
inline constexpr std::string_view kTrayTooltip = "Tesmo · Tasks & Focus";
// How long "New Task" waits for a newly created panel's page before it asks it to focus the new-task field.
inline constexpr std::chrono::milliseconds kNewTodoFocusDelay{650};

// The actions of the menu that belong to other areas. An empty action does nothing.
struct TrayMenuActions {
  // Starts a Rest Space asked for from the menu, as a task of its own; returns at once.
  std::function<void()> start_rest_space;
  // Pauses what runs (graceful_pause_before_quit), then ends the application with exit status 0.
  std::function<void()> quit;
};

// The eleven entries in the interface language current now: new_todo, open, separator, app_settings,
// start_rest_space, separator, diagnostics, check_update, about, separator, quit. No entry carries a key hint.
std::vector<TrayMenuItem> build_tray_menu();

// A menu choice; main thread only. Unknown ids are ignored; every failure is dropped.
void handle_tray_menu(ShellWindowContext& context, const TrayMenuActions& actions, std::string_view item_id);
// A left-button release on the icon, with its rectangle in physical pixels: toggles the panel there.
void handle_tray_icon_click(ShellWindowContext& context, const ScreenRect& icon);

// Builds the icon with its menu, the idle image, the translated tooltip and both handlers; main thread only. The
// error of the menu or the icon fails start-up. Answers the fresh TrayControls that redraws use; with a shared
// state it also installs them there, with the menu builder (language changes) and the redraw taken under the
// AppCore lock (take_tray_redraw).
std::expected<std::shared_ptr<TrayControls>, std::string> build_tray_icon(ShellWindowContext& context,
                                                                          SharedState* state,
                                                                          TrayMenuActions actions);

}  // namespace tesmo
