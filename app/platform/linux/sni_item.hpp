#pragma once
// The tray icon as a StatusNotifierItem (org.kde.StatusNotifierItem) on a message bus: its own bus name, the item
// object at /StatusNotifierItem with ItemIsMenu false (so a host sends a left click as Activate and asks for the
// menu with ContextMenu, both with a screen point), the menu object named in "Menu", the title beside the image as
// XAyatanaLabel, the tooltip and the image as ARGB32 pixmaps. Every change is announced with its signal while a
// watcher holds the item; without one a change is only kept, and all of them are announced once a watcher takes
// the item. The item registers with org.kde.StatusNotifierWatcher whenever a watcher is on the bus and reports
// whether one holds it.
// Calls are served on the GLib main context that was the thread's default when start() ran.

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace tesmo::linux_platform {

// One image of the icon: width × height pixels, 4 bytes each in A, R, G, B order (network byte order ARGB32).
struct SniPixmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> argb;
};

struct SniHandlers {
  std::function<void(int x, int y)> activate;      // a left click
  std::function<void(int x, int y)> context_menu;  // the menu was asked for
  std::function<void(bool hosted)> host_changed;   // a watcher holds the item (true) or none does (false)
};

class StatusNotifierItem {
 public:
  StatusNotifierItem(GDBusConnection* connection, std::string id, std::string title, std::string menu_path);
  ~StatusNotifierItem();
  StatusNotifierItem(const StatusNotifierItem&) = delete;
  StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

  // Takes the bus name, exports the item and starts watching for a watcher. The error of either fails it.
  std::expected<void, std::string> start(SniHandlers handlers);

  void set_label(const std::string& label);
  void set_tooltip(const std::string& text);
  void set_icon(std::vector<SniPixmap> pixmaps);  // empty: no image

  const std::string& bus_name() const { return bus_name_; }
  bool hosted() const { return hosted_; }

  static constexpr const char* kObjectPath = "/StatusNotifierItem";

 private:
  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                        GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self);
  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                   GError** error, gpointer self);
  static void on_watcher_appeared(GDBusConnection*, const char*, const char*, gpointer self);
  static void on_watcher_vanished(GDBusConnection*, const char*, gpointer self);
  static void on_registered(GObject* source, GAsyncResult* result, gpointer self);
  void register_with(const std::string& watcher_owner);
  GVariant* pixmaps() const;
  GVariant* tooltip() const;
  void emit(const char* signal, GVariant* parameters);
  void announce_all();
  void set_hosted(bool hosted);

  GDBusConnection* connection_;
  std::string id_;
  std::string title_;
  std::string menu_path_;
  std::string bus_name_;
  std::string label_;
  std::string tooltip_;
  std::vector<SniPixmap> pixmaps_;
  SniHandlers handlers_;
  guint registration_ = 0;
  guint watch_ = 0;
  bool hosted_ = false;
  bool known_ = false;  // whether hosted_ has been reported once
  GCancellable* cancellable_ = nullptr;
  std::string registered_with_;  // the unique name of the watcher last sent the registration, empty for none
};

}  // namespace tesmo::linux_platform
