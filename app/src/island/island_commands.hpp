#pragma once
// The island's commands that read its geometry, keep its settings and its content size and open what it asks
// for: island_get_geometry, island_set_bounds, island_set_material, island_set_enabled, set_island_appearance, set_island_hover_preview,
// set_island_completion_prompt, island_open_panel, open_island_clipboard.

#include "island/island_controller.hpp"
#include "island/island_sync.hpp"
#include "runtime/dispatch.hpp"
#include "windows/shell_windows.hpp"

namespace tesmo {

// The controller and the window context live as long as the dispatcher; `sync` computes the geometry and runs
// the passes the commands ask for (the same controller's).
void register_island_commands(CommandRegistry& registry, island::IslandController& controller,
                              ShellWindowContext& windows, island::IslandSyncPtr sync);

}  // namespace tesmo
