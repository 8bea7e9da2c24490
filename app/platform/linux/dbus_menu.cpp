#include "linux/dbus_menu.hpp"

#include <cctype>
#include <sstream>

namespace tesmo::linux_platform {
namespace {

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg type="i" name="parentId" direction="in"/>
      <arg type="i" name="recursionDepth" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="u" name="revision" direction="out"/>
      <arg type="(ia{sv}av)" name="layout" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="as" name="propertyNames" direction="in"/>
      <arg type="a(ia{sv})" name="properties" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="name" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <method name="Event">
      <arg type="i" name="id" direction="in"/>
      <arg type="s" name="eventId" direction="in"/>
      <arg type="v" name="data" direction="in"/>
      <arg type="u" name="timestamp" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg type="a(isvu)" name="events" direction="in"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg type="i" name="id" direction="in"/>
      <arg type="b" name="needUpdate" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg type="ai" name="ids" direction="in"/>
      <arg type="ai" name="updatesNeeded" direction="out"/>
      <arg type="ai" name="idErrors" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg type="a(ia{sv})" name="updatedProps"/>
      <arg type="a(ias)" name="removedProps"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg type="u" name="revision"/>
      <arg type="i" name="parent"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg type="i" name="id"/>
      <arg type="u" name="timestamp"/>
    </signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node != nullptr ? node->interfaces[0] : nullptr;
}

std::string key_name(const std::string& key) {
  if (key == ",") return "comma";
  if (key == ".") return "period";
  if (key == "/") return "slash";
  if (key.size() == 1) return std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(key[0]))));
  return key;
}

}  // namespace

DbusMenu::DbusMenu(GDBusConnection* connection, std::string object_path)
    : connection_(connection), path_(std::move(object_path)) {
  g_object_ref(connection_);
}

DbusMenu::~DbusMenu() {
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

std::vector<std::string> DbusMenu::shortcut_of(const std::string& accelerator) {
  std::vector<std::string> parts, out;
  if (accelerator.empty()) return out;
  // The key itself may be "+" or ",", so split on "+" only between parts.
  std::size_t start = 0;
  while (start < accelerator.size()) {
    std::size_t plus = accelerator.find('+', start + 1);
    if (plus == std::string::npos) plus = accelerator.size();
    parts.push_back(accelerator.substr(start, plus - start));
    start = plus + 1;
  }
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    const std::string& m = parts[i];
    if (m == "CmdOrCtrl" || m == "Cmd" || m == "Command" || m == "Super") {
      out.push_back("Super");
    } else if (m == "Ctrl" || m == "Control") {
      out.push_back("Control");
    } else if (m == "Alt" || m == "Option") {
      out.push_back("Alt");
    } else if (m == "Shift") {
      out.push_back("Shift");
    } else {
      out.push_back(m);
    }
  }
  out.push_back(key_name(parts.back()));
  return out;
}

std::expected<void, std::string> DbusMenu::export_menu(std::function<void(const std::string&)> on_clicked) {
  on_clicked_ = std::move(on_clicked);
  static const GDBusInterfaceVTable vtable = {&DbusMenu::on_method, &DbusMenu::on_get_property, nullptr, {}};
  GError* error = nullptr;
  registration_ =
      g_dbus_connection_register_object(connection_, path_.c_str(), interface_info(), &vtable, this, nullptr, &error);
  if (registration_ == 0) {
    std::string text = error != nullptr ? error->message : "the menu could not be exported";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(text);
  }
  return {};
}

void DbusMenu::set_items(std::vector<TrayMenuItem> items) {
  items_ = std::move(items);
  ++revision_;
  if (registration_ != 0) {
    g_dbus_connection_emit_signal(connection_, nullptr, path_.c_str(), "com.canonical.dbusmenu", "LayoutUpdated",
                                  g_variant_new("(ui)", revision_, 0), nullptr);
  }
}

GVariant* DbusMenu::item_properties(int id) const {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  if (id == 0) {
    g_variant_builder_add(&props, "{sv}", "children-display", g_variant_new_string("submenu"));
    return g_variant_builder_end(&props);
  }
  if (id < 1 || static_cast<std::size_t>(id) > items_.size()) return g_variant_builder_end(&props);
  const TrayMenuItem& item = items_[static_cast<std::size_t>(id - 1)];
  if (item.separator) {
    g_variant_builder_add(&props, "{sv}", "type", g_variant_new_string("separator"));
    return g_variant_builder_end(&props);
  }
  g_variant_builder_add(&props, "{sv}", "label", g_variant_new_string(item.label.c_str()));
  g_variant_builder_add(&props, "{sv}", "enabled", g_variant_new_boolean(TRUE));
  g_variant_builder_add(&props, "{sv}", "visible", g_variant_new_boolean(TRUE));
  if (!item.icon_png.empty()) {
    g_variant_builder_add(&props, "{sv}", "icon-data",
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, item.icon_png.data(), item.icon_png.size(), 1));
  }
  if (auto keys = shortcut_of(item.accelerator); !keys.empty()) {
    GVariantBuilder combo;
    g_variant_builder_init(&combo, G_VARIANT_TYPE("as"));
    for (const std::string& key : keys) g_variant_builder_add(&combo, "s", key.c_str());
    GVariantBuilder shortcut;
    g_variant_builder_init(&shortcut, G_VARIANT_TYPE("aas"));
    g_variant_builder_add_value(&shortcut, g_variant_builder_end(&combo));
    g_variant_builder_add(&props, "{sv}", "shortcut", g_variant_builder_end(&shortcut));
  }
  return g_variant_builder_end(&props);
}

GVariant* DbusMenu::layout() const {
  GVariantBuilder children;
  g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
  for (std::size_t i = 0; i < items_.size(); ++i) {
    const int id = static_cast<int>(i + 1);
    GVariant* child = g_variant_new("(i@a{sv}@av)", id, item_properties(id), g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_variant_builder_add(&children, "v", child);
  }
  return g_variant_new("(i@a{sv}@av)", 0, item_properties(0), g_variant_builder_end(&children));
}

void DbusMenu::clicked(int id) {
  if (id < 1 || static_cast<std::size_t>(id) > items_.size()) return;
  const TrayMenuItem& item = items_[static_cast<std::size_t>(id - 1)];
  if (!item.separator && on_clicked_) on_clicked_(item.id);
}

void DbusMenu::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                         GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<DbusMenu*>(data);
  const std::string name = method;
  if (name == "GetLayout") {
    gint32 parent = 0, depth = 0;
    g_variant_get(parameters, "(ii^a&s)", &parent, &depth, nullptr);
    GVariant* layout = parent == 0 ? self->layout()
                                   : g_variant_new("(i@a{sv}@av)", parent, self->item_properties(parent),
                                                   g_variant_new_array(G_VARIANT_TYPE_VARIANT, nullptr, 0));
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u@(ia{sv}av))", self->revision_, layout));
  } else if (name == "GetGroupProperties") {
    GVariantIter* ids = nullptr;
    g_variant_get(parameters, "(ai^a&s)", &ids, nullptr);
    GVariantBuilder out;
    g_variant_builder_init(&out, G_VARIANT_TYPE("a(ia{sv})"));
    gint32 id = 0;
    while (g_variant_iter_next(ids, "i", &id)) {
      g_variant_builder_add(&out, "(i@a{sv})", id, self->item_properties(id));
    }
    g_variant_iter_free(ids);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@a(ia{sv}))", g_variant_builder_end(&out)));
  } else if (name == "GetProperty") {
    gint32 id = 0;
    const char* property = nullptr;
    g_variant_get(parameters, "(i&s)", &id, &property);
    GVariant* props = self->item_properties(id);
    GVariant* value = g_variant_lookup_value(props, property, nullptr);
    g_variant_unref(g_variant_ref_sink(props));
    if (value == nullptr) {
      g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.InvalidArgs",
                                                 "no such property");
    } else {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(v)", value));
      g_variant_unref(value);
    }
  } else if (name == "Event") {
    gint32 id = 0;
    const char* event = nullptr;
    g_variant_get(parameters, "(i&svu)", &id, &event, nullptr, nullptr);
    const bool click = std::string(event) == "clicked";
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (click) self->clicked(id);
  } else if (name == "EventGroup") {
    GVariantIter* events = nullptr;
    g_variant_get(parameters, "(a(isvu))", &events);
    std::vector<int> clicks;
    gint32 id = 0;
    const char* event = nullptr;
    GVariant* payload = nullptr;
    guint32 time = 0;
    while (g_variant_iter_next(events, "(i&svu)", &id, &event, &payload, &time)) {
      if (std::string(event) == "clicked") clicks.push_back(id);
      g_variant_unref(payload);
    }
    g_variant_iter_free(events);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
    for (int click : clicks) self->clicked(click);
  } else if (name == "AboutToShow") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(b)", FALSE));
  } else if (name == "AboutToShowGroup") {
    g_dbus_method_invocation_return_value(invocation,
                                          g_variant_new("(@ai@ai)", g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0),
                                                        g_variant_new_array(G_VARIANT_TYPE_INT32, nullptr, 0)));
  } else {
    g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod", method);
  }
}

GVariant* DbusMenu::on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* property,
                                    GError** error, gpointer) {
  const std::string name = property;
  if (name == "Version") return g_variant_new_uint32(3);
  if (name == "TextDirection") return g_variant_new_string("ltr");
  if (name == "Status") return g_variant_new_string("normal");
  if (name == "IconThemePath") return g_variant_new_strv(nullptr, 0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace tesmo::linux_platform
