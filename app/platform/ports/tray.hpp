#pragma once
// The status item in the panel ("tray icon", id "tesmo") with its title, tooltip, image and menu. Main thread
// only.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tesmo {

struct TrayMenuItem {
  std::string id;           // empty for a separator
  std::string label;
  // A key drawn beside the label, as shown ("Super+Shift+V"); empty for none. Only a drawing: the tray acts on no
  // key itself, so it is set only for a key the program grabs and that does what the item does.
  std::string accelerator;
  std::vector<std::uint8_t> icon_png;
  bool separator = false;
};

struct TrayHandlers {
  std::function<void(const std::string& item_id)> menu_activated;
  // Left button released on the icon, with the icon's rectangle in physical pixels.
  std::function<void(double x, double y, double width, double height)> icon_clicked;
};

class Tray {
 public:
  virtual ~Tray() = default;
  virtual std::expected<void, std::string> build(const std::string& id, const std::vector<std::uint8_t>& icon_png,
                                                 const std::string& tooltip, TrayHandlers handlers) = 0;
  virtual bool exists() const = 0;
  virtual std::expected<void, std::string> set_menu(const std::vector<TrayMenuItem>& items) = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_tooltip(const std::string& tooltip) = 0;
  // The tray images are black-on-transparent template images: the tray tints them for light and dark panels.
  virtual void set_icon(const std::vector<std::uint8_t>& icon_png) = 0;
  // Shows no image (the title alone stands in the panel).
  virtual void remove_icon() {}
};

}  // namespace tesmo
