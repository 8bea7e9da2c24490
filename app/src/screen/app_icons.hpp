#pragma once
// Application icons for the screen page: 64 × 64 PNG bytes per application id, drawn at most once per run and
// kept in a process-wide cache with a lock of its own (never held together with the AppCore lock).

#include <optional>
#include <string>
#include <string_view>

#include "ports/app_icons.hpp"

namespace tesmo::screen_activity {

// A plain desktop-file id: 1 to 255 bytes of ASCII letters, digits, '.', '-' and '_', not starting with '.',
// without "..". Anything else never reaches the icon lookup (it would become part of a file path there).
bool is_desktop_file_id(std::string_view app_id);

// The PNG bytes of the application's icon, or none. Failures are not cached, so the next call tries again.
std::optional<std::string> app_icon_cached(AppIcons& icons, std::string_view app_id);

}  // namespace tesmo::screen_activity
