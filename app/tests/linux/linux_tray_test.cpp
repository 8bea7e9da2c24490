// The Linux tray on a private message bus, read the way a status-notifier host reads it: a fake
// StatusNotifierWatcher takes the item's registration; the host reads its properties, follows its signals,
// clicks it (Activate), asks for its menu (ContextMenu) and reads and uses the menu over com.canonical.dbusmenu.
#include "linux/linux_tray.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "i18n/i18n.hpp"
#include "shell/tray/tray_icons.hpp"
#include "shell/tray/tray_menu.hpp"
#include "support/private_bus.hpp"

namespace tesmo::linux_platform {
namespace {

using tesmo::testing::call;
using tesmo::testing::pump_for;
using tesmo::testing::pump_until;

constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)xml";

// Plays org.kde.StatusNotifierWatcher: remembers the services that registered.
class FakeWatcher {
 public:
  explicit FakeWatcher(GDBusConnection* connection) : connection_(connection) {
    node_ = g_dbus_node_info_new_for_xml(kWatcherXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        +[](GDBusConnection*, const char*, const char*, const char*, const char*, GVariant* parameters,
            GDBusMethodInvocation* invocation, gpointer self) {
          const char* service = nullptr;
          g_variant_get(parameters, "(&s)", &service);
          static_cast<FakeWatcher*>(self)->registered.emplace_back(service);
          g_dbus_method_invocation_return_value(invocation, nullptr);
        },
        nullptr, nullptr, {}};
    registration_ = g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node_->interfaces[0],
                                                      &vtable, this, nullptr, nullptr);
    GVariant* reply = call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", 4u), "(u)");
    if (reply != nullptr) g_variant_unref(reply);
  }
  ~FakeWatcher() {
    g_dbus_connection_unregister_object(connection_, registration_);
    GVariant* reply = call(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), "(u)");
    if (reply != nullptr) g_variant_unref(reply);
    g_dbus_node_info_unref(node_);
  }
  std::vector<std::string> registered;

 private:
  GDBusConnection* connection_;
  GDBusNodeInfo* node_ = nullptr;
  guint registration_ = 0;
};

class LinuxTrayOnBus : public ::testing::Test {
 protected:
  void SetUp() override {
    i18n::set_current(i18n::Lang::English);
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    host = bus.connect();
    ASSERT_NE(host, nullptr);
    subscription = g_dbus_connection_signal_subscribe(
        host, nullptr, nullptr, nullptr, nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const char*, const char*, const char* interface, const char* name, GVariant* params,
            gpointer self) {
          auto* test = static_cast<LinuxTrayOnBus*>(self);
          std::string line = std::string(interface) + "." + name;
          if (std::string(name) == "XAyatanaNewLabel") {
            const char* label = nullptr;
            g_variant_get(params, "(&s&s)", &label, nullptr);
            line += std::string(" ") + label;
          }
          test->signals.push_back(line);
        },
        this, nullptr);
  }
  void TearDown() override {
    tray.reset();
    watcher.reset();
    g_dbus_connection_signal_unsubscribe(host, subscription);
    g_object_unref(host);
    i18n::set_current(i18n::Lang::Chinese);
  }

  void build(bool with_watcher = true) {
    if (with_watcher) watcher.emplace(host);
    tray = std::make_unique<LinuxTray>(LinuxTray::Options{bus.address(), false});
    TrayHandlers handlers;
    handlers.menu_activated = [this](const std::string& id) { chosen.push_back(id); };
    handlers.icon_clicked = [this](double x, double y, double w, double h) { clicks.push_back({x, y, w, h}); };
    tray->set_context_menu_handler([this](int x, int y) { menus.push_back({x, y}); });
    ASSERT_TRUE(tray->build("tesmo", tray_icons::idle_image_png(), "Tesmo · Tasks & Focus", handlers).has_value());
    ASSERT_TRUE(tray->set_menu(build_tray_menu()).has_value());
    ASSERT_NE(tray->item(), nullptr);
    service = tray->item()->bus_name();
    if (with_watcher) {
      ASSERT_TRUE(pump_until([&] { return !watcher->registered.empty(); }));
    }
  }

  GVariant* property(const char* name) {
    GVariant* reply = call(host, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                           g_variant_new("(ss)", "org.kde.StatusNotifierItem", name), "(v)");
    if (reply == nullptr) return nullptr;
    GVariant* value = nullptr;
    g_variant_get(reply, "(v)", &value);
    g_variant_unref(reply);
    return value;
  }
  std::string string_property(const char* name) {
    GVariant* v = property(name);
    if (v == nullptr) return "<missing>";
    std::string s;
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) || g_variant_is_of_type(v, G_VARIANT_TYPE_OBJECT_PATH)) {
      s = g_variant_get_string(v, nullptr);
    } else {
      gchar* printed = g_variant_print(v, FALSE);
      s = printed;
      g_free(printed);
    }
    g_variant_unref(v);
    return s;
  }
  std::string tooltip_text() {
    GVariant* v = property("ToolTip");
    if (v == nullptr) return "<missing>";
    const char* title = nullptr;
    g_variant_get(v, "(&s@a(iiay)&s&s)", nullptr, nullptr, &title, nullptr);
    std::string s = title;
    g_variant_unref(v);
    return s;
  }
  // Width, height and byte count of each pixmap.
  std::vector<std::tuple<int, int, std::size_t>> pixmaps() {
    std::vector<std::tuple<int, int, std::size_t>> out;
    GVariant* v = property("IconPixmap");
    if (v == nullptr) return out;
    GVariantIter iter;
    g_variant_iter_init(&iter, v);
    gint32 w = 0, h = 0;
    GVariant* bytes = nullptr;
    while (g_variant_iter_next(&iter, "(ii@ay)", &w, &h, &bytes)) {
      out.emplace_back(w, h, g_variant_get_size(bytes));
      g_variant_unref(bytes);
    }
    g_variant_unref(v);
    return out;
  }
  bool has_signal(const std::string& line) {
    for (const auto& s : signals) {
      if (s == line) return true;
    }
    return false;
  }

  struct Click {
    double x, y, w, h;
    bool operator==(const Click&) const = default;
  };

  tesmo::testing::PrivateBus bus;
  GDBusConnection* host = nullptr;
  guint subscription = 0;
  std::optional<FakeWatcher> watcher;
  std::unique_ptr<LinuxTray> tray;
  std::string service;
  std::vector<std::string> signals, chosen;
  std::vector<Click> clicks;
  std::vector<std::pair<int, int>> menus;
};

TEST_F(LinuxTrayOnBus, ItemRegistersAndShowsItsPropertiesAsAHostReadsThem) {
  build();
  EXPECT_EQ(watcher->registered, (std::vector<std::string>{service}));
  EXPECT_TRUE(pump_until([&] { return tray->item()->hosted(); }));
  EXPECT_EQ(string_property("Id"), "tesmo");
  EXPECT_EQ(string_property("Title"), "Tesmo");
  EXPECT_EQ(string_property("Status"), "Active");
  EXPECT_EQ(string_property("Category"), "ApplicationStatus");
  EXPECT_EQ(string_property("ItemIsMenu"), "false");
  EXPECT_EQ(string_property("Menu"), "/MenuBar");
  EXPECT_EQ(string_property("XAyatanaLabel"), "");
  EXPECT_EQ(tooltip_text(), "Tesmo · Tasks & Focus");
  EXPECT_EQ(pixmaps(), (std::vector<std::tuple<int, int, std::size_t>>{{44, 44, 44u * 44u * 4u}, {22, 22, 22u * 22u * 4u}}));

  // ARGB32 in network byte order: a transparent corner, an opaque black pixel inside the face.
  GVariant* v = property("IconPixmap");
  ASSERT_NE(v, nullptr);
  GVariant* first = g_variant_get_child_value(v, 0);
  GVariant* bytes = g_variant_get_child_value(first, 2);
  gsize n = 0;
  const auto* argb = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
  const auto rgba = tray_icons::idle_image_rgba();
  ASSERT_EQ(n, rgba.size());
  for (std::size_t i = 0; i < n; i += 4) {
    ASSERT_EQ(argb[i], rgba[i + 3]) << i;  // alpha first
    ASSERT_EQ(argb[i + 1] | argb[i + 2] | argb[i + 3], 0) << i;
  }
  g_variant_unref(bytes);
  g_variant_unref(first);
  g_variant_unref(v);
}

// Start-up builds the tray before its main loop runs: a watcher already on the bus gets the item without the
// item's loop turning, and only once when the loop then reports the watcher.
TEST_F(LinuxTrayOnBus, AWatcherPresentAtBuildGetsTheItemBeforeTheLoopRunsAndOnlyOnce) {
  watcher.emplace(host);
  GMainContext* item_loop = g_main_context_new();
  g_main_context_push_thread_default(item_loop);
  tray = std::make_unique<LinuxTray>(LinuxTray::Options{bus.address(), false});
  const bool built = tray->build("tesmo", tray_icons::idle_image_png(), "Tesmo · Tasks & Focus", {}).has_value();
  g_main_context_pop_thread_default(item_loop);
  ASSERT_TRUE(built);
  service = tray->item()->bus_name();
  // Only the watcher's side turns here.
  ASSERT_TRUE(pump_until([&] { return !watcher->registered.empty(); }));
  EXPECT_FALSE(tray->item()->hosted()) << "the reply waits for the item's own loop";

  // Both loops turn from here; `turn_both` stops at `done` or after 3 s.
  const auto turn_both = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      const bool item_busy = g_main_context_iteration(item_loop, FALSE);
      if (!g_main_context_iteration(nullptr, FALSE) && !item_busy) g_usleep(1000);
    }
    return done();
  };
  ASSERT_TRUE(turn_both([&] { return tray->item()->hosted(); }));
  // The watch's report of the same watcher came before the registration's reply (the bus answers the watch at
  // once, the watcher only when its loop turns). A call the item answers is a barrier: anything the item sent
  // before its answer reaches the watcher first.
  bool answered = false;
  g_dbus_connection_call(
      host, service.c_str(), "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
      g_variant_new("(ss)", "org.kde.StatusNotifierItem", "Id"), nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer done) {
        if (GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr)) {
          g_variant_unref(reply);
        }
        *static_cast<bool*>(done) = true;
      },
      &answered);
  ASSERT_TRUE(turn_both([&] { return answered; }));
  EXPECT_EQ(watcher->registered, (std::vector<std::string>{service}));
  tray.reset();
  while (g_main_context_iteration(item_loop, FALSE)) {
  }
  g_main_context_unref(item_loop);
}

TEST_F(LinuxTrayOnBus, TitleTooltipAndImageChangesAreAnnouncedAndReadBack) {
  build();
  signals.clear();
  tray->set_title(" 00:05");
  tray->set_tooltip("Tesmo · Free Focus 00:05");
  tray->set_icon(tray_icons::active_image_png());
  // Waiting for these three, not for any three: the bus's and the menu's signals of the build may still arrive.
  EXPECT_TRUE(pump_until([&] {
    return has_signal("org.kde.StatusNotifierItem.XAyatanaNewLabel  00:05") &&
           has_signal("org.kde.StatusNotifierItem.NewToolTip") && has_signal("org.kde.StatusNotifierItem.NewIcon");
  }));
  EXPECT_EQ(string_property("XAyatanaLabel"), " 00:05");
  EXPECT_EQ(tooltip_text(), "Tesmo · Free Focus 00:05");

  signals.clear();
  tray->remove_icon();
  ASSERT_TRUE(pump_until([&] { return has_signal("org.kde.StatusNotifierItem.NewIcon"); }));
  EXPECT_TRUE(pixmaps().empty()) << "mode data: no image, the label alone";
}

TEST_F(LinuxTrayOnBus, ActivateIsALeftClickAndContextMenuAsksForTheMenu) {
  build();
  GVariant* r = call(host, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate",
                     g_variant_new("(ii)", 1000, 12), nullptr);
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(pump_until([&] { return !clicks.empty(); }));
  EXPECT_EQ(clicks, (std::vector<Click>{{988, 0, 24, 24}})) << "an icon-sized rectangle centred on the point";
  EXPECT_TRUE(menus.empty());

  r = call(host, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "ContextMenu",
           g_variant_new("(ii)", 1000, 12), nullptr);
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(pump_until([&] { return !menus.empty(); }));
  EXPECT_EQ(menus, (std::vector<std::pair<int, int>>{{1000, 12}}));
  EXPECT_EQ(clicks.size(), 1u) << "the menu never toggles the panel";

  r = call(host, service.c_str(), "/StatusNotifierItem", "org.kde.StatusNotifierItem", "SecondaryActivate",
           g_variant_new("(ii)", 1, 1), nullptr);
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  pump_for(std::chrono::milliseconds(50));
  EXPECT_EQ(clicks.size(), 1u);
  EXPECT_EQ(menus.size(), 1u);
}

TEST_F(LinuxTrayOnBus, TheMenuLayoutAndAClickOverDbusmenu) {
  build();
  GVariant* reply = call(host, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetLayout",
                         g_variant_new("(ii@as)", 0, -1, g_variant_new_strv(nullptr, 0)), "(u(ia{sv}av))");
  ASSERT_NE(reply, nullptr);
  guint32 revision = 0;
  GVariant* root = nullptr;
  g_variant_get(reply, "(u@(ia{sv}av))", &revision, &root);
  GVariant* children = g_variant_get_child_value(root, 2);
  ASSERT_EQ(g_variant_n_children(children), 11u);
  std::vector<std::string> rows;
  for (gsize i = 0; i < g_variant_n_children(children); ++i) {
    GVariant* boxed = g_variant_get_child_value(children, i);
    GVariant* child = g_variant_get_variant(boxed);
    gint32 id = 0;
    GVariant* props = nullptr;
    g_variant_get(child, "(i@a{sv}@av)", &id, &props, nullptr);
    std::string row = std::to_string(id);
    const char* text = nullptr;
    if (g_variant_lookup(props, "type", "&s", &text)) row += std::string(" ") + text;
    if (g_variant_lookup(props, "label", "&s", &text)) row += std::string(" ") + text;
    if (GVariant* shortcut = g_variant_lookup_value(props, "shortcut", G_VARIANT_TYPE("aas"))) {
      gchar* printed = g_variant_print(shortcut, FALSE);
      row += std::string(" ") + printed;
      g_free(printed);
      g_variant_unref(shortcut);
    }
    if (GVariant* icon = g_variant_lookup_value(props, "icon-data", G_VARIANT_TYPE("ay"))) {
      gsize size = 0;
      const auto* png = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(icon, &size, 1));
      row += size > 8 && png[0] == 0x89 && png[1] == 'P' ? " [png]" : " [bad icon]";
      g_variant_unref(icon);
    }
    rows.push_back(row);
    g_variant_unref(props);
    g_variant_unref(child);
    g_variant_unref(boxed);
  }
  g_variant_unref(children);
  g_variant_unref(root);
  g_variant_unref(reply);
  EXPECT_EQ(rows, (std::vector<std::string>{
                      "1 New Task [png]",
                      "2 Open Tesmo [png]",
                      "3 separator",
                      "4 App Settings… [png]",
                      "5 Start Full-Screen Rest",
                      "6 separator",
                      "7 Run Diagnostics [png]",
                      "8 Version & Licenses [png]",
                      "9 About Tesmo [png]",
                      "10 separator",
                      "11 Quit Tesmo [png]",
                  }));

  GVariant* r = call(host, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
                     g_variant_new("(isvu)", 11, "clicked", g_variant_new_int32(0), 0u), nullptr);
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  r = call(host, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "Event",
           g_variant_new("(isvu)", 1, "hovered", g_variant_new_int32(0), 0u), nullptr);
  ASSERT_NE(r, nullptr);
  g_variant_unref(r);
  ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, (std::vector<std::string>{"quit"}));

  // A new language replaces the menu: hosts are told to read it again.
  signals.clear();
  i18n::set_current(i18n::Lang::Chinese);
  ASSERT_TRUE(tray->set_menu(build_tray_menu()).has_value());
  ASSERT_TRUE(pump_until([&] { return has_signal("com.canonical.dbusmenu.LayoutUpdated"); }));
  GVariant* label = call(host, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetProperty",
                         g_variant_new("(is)", 1, "label"), "(v)");
  ASSERT_NE(label, nullptr);
  GVariant* value = nullptr;
  g_variant_get(label, "(v)", &value);
  EXPECT_STREQ(g_variant_get_string(value, nullptr), "新建待办");
  g_variant_unref(value);
  g_variant_unref(label);

  // A key the menu is given is exported for the host to draw; an item without one has no "shortcut" at all.
  TrayMenuItem keyed;
  keyed.id = "keyed";
  keyed.label = "Keyed";
  keyed.accelerator = "Super+Shift+V";
  TrayMenuItem plain;
  plain.id = "plain";
  plain.label = "Plain";
  signals.clear();
  tray->set_menu({keyed, plain});
  ASSERT_TRUE(pump_until([&] { return has_signal("com.canonical.dbusmenu.LayoutUpdated"); }));
  const auto shortcut_of_item = [&](int id) {
    GVariant* props = call(host, service.c_str(), "/MenuBar", "com.canonical.dbusmenu", "GetGroupProperties",
                           g_variant_new("(@ai@as)", g_variant_new_fixed_array(G_VARIANT_TYPE_INT32, &id, 1, sizeof id),
                                         g_variant_new_strv(nullptr, 0)),
                           "(a(ia{sv}))");
    std::string printed = "no reply";
    if (props == nullptr) return printed;
    GVariant* rows = g_variant_get_child_value(props, 0);
    printed = "none";
    if (g_variant_n_children(rows) == 1) {
      GVariant* row = g_variant_get_child_value(rows, 0);
      GVariant* values = g_variant_get_child_value(row, 1);
      if (GVariant* shortcut = g_variant_lookup_value(values, "shortcut", G_VARIANT_TYPE("aas"))) {
        gchar* text = g_variant_print(shortcut, FALSE);
        printed = text;
        g_free(text);
        g_variant_unref(shortcut);
      }
      g_variant_unref(values);
      g_variant_unref(row);
    }
    g_variant_unref(rows);
    g_variant_unref(props);
    return printed;
  };
  EXPECT_EQ(shortcut_of_item(1), "[['Super', 'Shift', 'v']]");
  EXPECT_EQ(shortcut_of_item(2), "none");
}

TEST_F(LinuxTrayOnBus, NoWatcherIsNoFailureAndALaterWatcherGetsTheItem) {
  build(false);
  pump_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(tray->item()->hosted());
  EXPECT_EQ(string_property("Id"), "tesmo") << "the item is exported all the same";

  // Without a watcher no host knows the item: changes are kept and readable, not announced.
  signals.clear();
  tray->set_title(" 00:07");
  tray->set_tooltip("Tesmo · Free Focus 00:07");
  tray->set_icon(tray_icons::active_image_png());
  pump_for(std::chrono::milliseconds(100));
  // Only the item's own signals count: on a loaded machine the bus's and the menu's signals of the build above
  // may still be arriving.
  std::vector<std::string> announced;
  for (const auto& line : signals) {
    if (line.starts_with("org.kde.StatusNotifierItem.")) announced.push_back(line);
  }
  EXPECT_EQ(announced, std::vector<std::string>{});
  EXPECT_EQ(string_property("XAyatanaLabel"), " 00:07");
  EXPECT_EQ(tooltip_text(), "Tesmo · Free Focus 00:07");

  watcher.emplace(host);
  ASSERT_TRUE(pump_until([&] { return !watcher->registered.empty(); }));
  EXPECT_EQ(watcher->registered, (std::vector<std::string>{service}));
  ASSERT_TRUE(pump_until([&] { return tray->item()->hosted(); }));
  // Once held, everything kept is announced so the new host reads it.
  // (The bus's own signals of the new watcher arrive too, so the wait is for these four, not for any four.)
  const auto all_announced = [&] {
    return has_signal("org.kde.StatusNotifierItem.XAyatanaNewLabel  00:07") &&
           has_signal("org.kde.StatusNotifierItem.NewToolTip") && has_signal("org.kde.StatusNotifierItem.NewIcon") &&
           has_signal("org.kde.StatusNotifierItem.NewTitle");
  };
  EXPECT_TRUE(pump_until(all_announced));

  watcher.reset();
  ASSERT_TRUE(pump_until([&] { return !tray->item()->hosted(); }));
}

TEST(LinuxTray, NoBusStillBuildsTheIcon) {
  LinuxTray tray(LinuxTray::Options{"unix:path=/nonexistent/bus", false});
  EXPECT_TRUE(tray.build("tesmo", tray_icons::idle_image_png(), "Tesmo", {}).has_value());
  EXPECT_TRUE(tray.exists());
  EXPECT_EQ(tray.item(), nullptr);
  tray.set_title(" 00:01");
  tray.set_tooltip("x");
  tray.remove_icon();
  EXPECT_TRUE(tray.set_menu(build_tray_menu()).has_value());
}

TEST(DbusMenuShortcut, AcceleratorsBecomeModifierAndKeyNames) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"CmdOrCtrl+N", {"Super", "n"}},
      {"CmdOrCtrl+,", {"Super", "comma"}},
      {"CmdOrCtrl+Shift+D", {"Super", "Shift", "d"}},
      {"Super+Shift+D", {"Super", "Shift", "d"}},
      {"Super+,", {"Super", "comma"}},
      {"Ctrl+Alt+Q", {"Control", "Alt", "q"}},
      {"", {}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(DbusMenu::shortcut_of(text), want) << text;
}

}  // namespace
}  // namespace tesmo::linux_platform
