#pragma once
// The tray port on a Linux desktop: a StatusNotifierItem with its dbusmenu on the session bus, and a GtkStatusIcon
// (XEmbed) in its place while no StatusNotifierWatcher holds the item. No tray host at all is not a failure: the
// item stays exported and shows as soon as a host appears. Failing to export the item is. Main thread only.
//
// The images come as PNG bytes; they are template images (black on transparent), drawn white when the GTK theme
// is dark, as there is no system tinting here.

#include <gio/gio.h>

#include <memory>
#include <string>

#include "linux/dbus_menu.hpp"
#include "linux/sni_item.hpp"
#include "ports/tray.hpp"

typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;
typedef struct _GtkMenu GtkMenu;
typedef struct _GtkMenuItem GtkMenuItem;
typedef struct _GdkEventButton GdkEventButton;

namespace tesmo::linux_platform {

class LinuxTray final : public Tray {
 public:
  struct Options {
    std::string bus_address;  // empty: the session bus
    bool status_icon_fallback = true;  // off in tests that run without a display
  };
  LinuxTray();
  explicit LinuxTray(Options options);
  ~LinuxTray() override;
  LinuxTray(const LinuxTray&) = delete;
  LinuxTray& operator=(const LinuxTray&) = delete;

  std::expected<void, std::string> build(const std::string& id, const std::vector<std::uint8_t>& icon_png,
                                         const std::string& tooltip, TrayHandlers handlers) override;
  bool exists() const override { return built_; }
  std::expected<void, std::string> set_menu(const std::vector<TrayMenuItem>& items) override;
  void set_title(const std::string& title) override;
  void set_tooltip(const std::string& tooltip) override;
  void set_icon(const std::vector<std::uint8_t>& icon_png) override;
  void remove_icon() override;

  // The item on the bus (absent when no bus could be reached), for tests.
  const StatusNotifierItem* item() const { return item_.get(); }
  // What a ContextMenu call from a host does; by default the menu pops up at the point.
  void set_context_menu_handler(std::function<void(int x, int y)> handler) { context_menu_ = std::move(handler); }

  // The icon's ARGB32 pixmaps (44 and 22 pixels) of PNG bytes; `white` draws a template image white.
  static std::vector<SniPixmap> pixmaps_of_png(const std::vector<std::uint8_t>& png, bool white);

 private:
  void show_fallback(bool show);
  void popup_menu(int x, int y, bool at_status_icon);
  bool dark_theme() const;
  void rebuild_gtk_menu();
  static gboolean on_status_icon_release(GtkStatusIcon* icon, GdkEventButton* event, gpointer self);
  static void on_status_icon_menu(GtkStatusIcon* icon, guint button, guint time, gpointer self);
  static void on_status_icon_embedded(GObject* icon, GParamSpec* pspec, gpointer self);
  static void on_menu_item_activate(GtkMenuItem* item, gpointer self);
  static void position_at_point(GtkMenu* menu, gint* x, gint* y, gboolean* push_in, gpointer data);

  Options options_;
  bool built_ = false;
  GDBusConnection* connection_ = nullptr;
  std::unique_ptr<DbusMenu> menu_;
  std::unique_ptr<StatusNotifierItem> item_;
  TrayHandlers handlers_;
  std::function<void(int, int)> context_menu_;
  std::vector<TrayMenuItem> items_;
  std::vector<std::uint8_t> icon_png_;
  bool has_icon_ = true;
  std::string tooltip_;
  GtkStatusIcon* status_icon_ = nullptr;
  GtkWidget* gtk_menu_ = nullptr;
};

}  // namespace tesmo::linux_platform
