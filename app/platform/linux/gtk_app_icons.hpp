#pragma once
// Application icons from the desktop entry (by desktop-file id, else by StartupWMClass) and the icon theme,
// drawn at 64 × 64 and encoded as PNG through gdk-pixbuf. A private icon theme object, used under a lock of its
// own, so command workers may ask off the main thread without touching the toolkit's shared theme.

#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "ports/app_icons.hpp"

typedef struct _GtkIconTheme GtkIconTheme;

namespace tesmo::linux_platform {

class GtkAppIcons final : public AppIcons {
 public:
  GtkAppIcons();
  ~GtkAppIcons() override;
  GtkAppIcons(const GtkAppIcons&) = delete;
  GtkAppIcons& operator=(const GtkAppIcons&) = delete;

  std::optional<std::string> png_64(std::string_view app_id) override;

 private:
  std::mutex mutex_;
  GtkIconTheme* theme_ = nullptr;
};

}  // namespace tesmo::linux_platform
