#pragma once
// The icon of an installed application, drawn at 64 × 64 pixels and encoded as PNG. Callable from any thread
// (command workers ask); a lookup may read the disk, so callers keep no lock of the application while asking.

#include <optional>
#include <string>
#include <string_view>

namespace tesmo {

class AppIcons {
 public:
  virtual ~AppIcons() = default;
  // The PNG bytes of the application's icon; absent when no installed application has that id or its icon
  // cannot be drawn. `app_id` is already checked to be a plain desktop-file id (no folder separators).
  virtual std::optional<std::string> png_64(std::string_view app_id) = 0;
};

}  // namespace tesmo
