#pragma once
// The tray menu exported over D-Bus as com.canonical.dbusmenu, which status-notifier hosts read to draw the menu
// themselves: one flat list under the root item 0, items numbered from 1 in menu order. Labels, separators, the
// accelerators as "shortcut" and the drawn icons as "icon-data" (PNG bytes). A "clicked" event reaches the
// handler with the item's own id. Calls are served on the GLib main context that was the thread's default when
// export_menu() ran (the GTK loop's in the program).

#include <gio/gio.h>

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "ports/tray.hpp"

namespace tesmo::linux_platform {

class DbusMenu {
 public:
  DbusMenu(GDBusConnection* connection, std::string object_path);
  ~DbusMenu();
  DbusMenu(const DbusMenu&) = delete;
  DbusMenu& operator=(const DbusMenu&) = delete;

  std::expected<void, std::string> export_menu(std::function<void(const std::string& item_id)> on_clicked);
  // Replaces every item and tells the hosts that the layout changed.
  void set_items(std::vector<TrayMenuItem> items);
  const std::string& object_path() const { return path_; }

  // The dbusmenu "shortcut" of an accelerator as the menu shows it ("Super+Shift+D"; "CmdOrCtrl" is read as
  // Super too): one key combination of modifier names ("Super", "Control", "Alt", "Shift") and the key's name
  // ("d", "comma"). Empty for none.
  static std::vector<std::string> shortcut_of(const std::string& accelerator);

 private:
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                   GError** error, gpointer self);
  GVariant* item_properties(int id) const;
  GVariant* layout() const;
  void clicked(int id);

  GDBusConnection* connection_;
  std::string path_;
  guint registration_ = 0;
  unsigned revision_ = 1;
  std::vector<TrayMenuItem> items_;
  std::function<void(const std::string&)> on_clicked_;
};

}  // namespace tesmo::linux_platform
