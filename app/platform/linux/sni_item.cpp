#include "linux/sni_item.hpp"

#include <unistd.h>

#include <atomic>
#include <string>

namespace tesmo::linux_platform {
namespace {

constexpr const char* kInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";

constexpr const char* kIntrospection = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <property name="XAyatanaLabel" type="s" access="read"/>
    <property name="XAyatanaLabelGuide" type="s" access="read"/>
    <property name="XAyatanaOrderingIndex" type="u" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
    <signal name="XAyatanaNewLabel"><arg name="label" type="s"/><arg name="guide" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* interface_info() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  return node != nullptr ? node->interfaces[0] : nullptr;
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

std::atomic<int> next_instance{1};

}  // namespace

StatusNotifierItem::StatusNotifierItem(GDBusConnection* connection, std::string id, std::string title,
                                       std::string menu_path)
    : connection_(connection), id_(std::move(id)), title_(std::move(title)), menu_path_(std::move(menu_path)) {
  g_object_ref(connection_);
}

StatusNotifierItem::~StatusNotifierItem() {
  if (cancellable_ != nullptr) {
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
  }
  if (watch_ != 0) g_bus_unwatch_name(watch_);
  if (registration_ != 0) g_dbus_connection_unregister_object(connection_, registration_);
  g_object_unref(connection_);
}

std::expected<void, std::string> StatusNotifierItem::start(SniHandlers handlers) {
  handlers_ = std::move(handlers);
  auto failure = [](GError* error, const char* fallback) {
    std::string text = error != nullptr ? error->message : fallback;
    if (error != nullptr) g_error_free(error);
    return std::unexpected(text);
  };

  static const GDBusInterfaceVTable vtable = {&StatusNotifierItem::on_method, &StatusNotifierItem::on_get_property,
                                              nullptr, {}};
  GError* error = nullptr;
  registration_ =
      g_dbus_connection_register_object(connection_, kObjectPath, interface_info(), &vtable, this, nullptr, &error);
  if (registration_ == 0) return failure(error, "the tray item could not be exported");

  // The name hosts know the item by: one per process and item.
  bus_name_ = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-" + std::to_string(next_instance++);
  GVariant* reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "RequestName",
                                                g_variant_new("(su)", bus_name_.c_str(), 4u /* do not queue */),
                                                G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (reply == nullptr) return failure(error, "the tray item's bus name could not be taken");
  guint32 answer = 0;
  g_variant_get(reply, "(u)", &answer);
  g_variant_unref(reply);
  if (answer != 1 /* primary owner */) return std::unexpected("the tray item's bus name is taken: " + bus_name_);

  cancellable_ = g_cancellable_new();
  // A watcher already on the bus is sent the registration now rather than when the watch below reports it: that
  // report waits for the main loop, which runs only once start-up has built the windows, so hosts would show the
  // item tens of milliseconds later. The watch then skips the owner that has been sent the registration.
  reply = g_dbus_connection_call_sync(connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                      "org.freedesktop.DBus", "GetNameOwner", g_variant_new("(s)", kWatcher),
                                      G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) {
    const char* owner = nullptr;
    g_variant_get(reply, "(&s)", &owner);
    register_with(owner);
    g_variant_unref(reply);
  }
  watch_ = g_bus_watch_name_on_connection(connection_, kWatcher, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                          &StatusNotifierItem::on_watcher_appeared,
                                          &StatusNotifierItem::on_watcher_vanished, this, nullptr);
  return {};
}

void StatusNotifierItem::register_with(const std::string& watcher_owner) {
  registered_with_ = watcher_owner;
  g_dbus_connection_call(connection_, kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem",
                         g_variant_new("(s)", bus_name_.c_str()), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, cancellable_,
                         &StatusNotifierItem::on_registered, this);
}

void StatusNotifierItem::on_watcher_appeared(GDBusConnection*, const char*, const char* owner, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  // The watcher that start-up registered with already has the item; a new one (a restarted host) needs it.
  if (owner != nullptr && self->registered_with_ == owner) return;
  self->register_with(owner != nullptr ? owner : "");
}

void StatusNotifierItem::on_registered(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  if (reply == nullptr) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) static_cast<StatusNotifierItem*>(data)->set_hosted(false);
    return;
  }
  g_variant_unref(reply);
  static_cast<StatusNotifierItem*>(data)->set_hosted(true);
}

void StatusNotifierItem::on_watcher_vanished(GDBusConnection*, const char*, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  self->registered_with_.clear();
  self->set_hosted(false);
}

void StatusNotifierItem::set_hosted(bool hosted) {
  if (known_ && hosted == hosted_) return;
  known_ = true;
  hosted_ = hosted;
  // Changes made while no watcher held the item were kept, not announced: the new host is told to read them.
  if (hosted) announce_all();
  if (handlers_.host_changed) handlers_.host_changed(hosted);
}

void StatusNotifierItem::announce_all() {
  emit("NewTitle", nullptr);
  emit("NewIcon", nullptr);
  emit("NewToolTip", nullptr);
  emit("XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), ""));
}

void StatusNotifierItem::emit(const char* signal, GVariant* parameters) {
  // Hosts find items through the watcher and read every property when one registers, so while no watcher holds
  // the item a change is only kept; a running timer would otherwise send two signals a second to nobody.
  if (registration_ == 0 || !hosted_) {
    if (parameters != nullptr) g_variant_unref(g_variant_ref_sink(parameters));
    return;
  }
  g_dbus_connection_emit_signal(connection_, nullptr, kObjectPath, kInterface, signal, parameters, nullptr);
}

void StatusNotifierItem::set_label(const std::string& label) {
  label_ = label;
  emit("XAyatanaNewLabel", g_variant_new("(ss)", label_.c_str(), ""));
}

void StatusNotifierItem::set_tooltip(const std::string& text) {
  tooltip_ = text;
  emit("NewToolTip", nullptr);
}

void StatusNotifierItem::set_icon(std::vector<SniPixmap> pixmaps) {
  pixmaps_ = std::move(pixmaps);
  emit("NewIcon", nullptr);
}

GVariant* StatusNotifierItem::pixmaps() const {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
  for (const SniPixmap& p : pixmaps_) {
    g_variant_builder_add(&builder, "(ii@ay)", p.width, p.height,
                          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, p.argb.data(), p.argb.size(), 1));
  }
  return g_variant_builder_end(&builder);
}

GVariant* StatusNotifierItem::tooltip() const {
  return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), tooltip_.c_str(), "");
}

void StatusNotifierItem::on_method(GDBusConnection*, const char*, const char*, const char*, const char* method,
                                   GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string name = method;
  gint32 x = 0, y = 0;
  if (name == "Activate" || name == "ContextMenu" || name == "SecondaryActivate") {
    g_variant_get(parameters, "(ii)", &x, &y);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
  // The answer goes first: a handler may open a window or a menu and take a while.
  if (name == "Activate" && self->handlers_.activate) self->handlers_.activate(x, y);
  if (name == "ContextMenu" && self->handlers_.context_menu) self->handlers_.context_menu(x, y);
}

GVariant* StatusNotifierItem::on_get_property(GDBusConnection*, const char*, const char*, const char*,
                                              const char* property, GError** error, gpointer data) {
  auto* self = static_cast<StatusNotifierItem*>(data);
  const std::string name = property;
  if (name == "Category") return g_variant_new_string("ApplicationStatus");
  if (name == "Id") return g_variant_new_string(self->id_.c_str());
  if (name == "Title") return g_variant_new_string(self->title_.c_str());
  if (name == "Status") return g_variant_new_string("Active");
  if (name == "WindowId") return g_variant_new_int32(0);
  if (name == "IconThemePath" || name == "IconName" || name == "OverlayIconName" || name == "AttentionIconName" ||
      name == "AttentionMovieName" || name == "XAyatanaLabelGuide") {
    return g_variant_new_string("");
  }
  if (name == "IconPixmap") return self->pixmaps();
  if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap") return empty_pixmaps();
  if (name == "ToolTip") return self->tooltip();
  if (name == "ItemIsMenu") return g_variant_new_boolean(FALSE);
  if (name == "Menu") return g_variant_new_object_path(self->menu_path_.c_str());
  if (name == "XAyatanaLabel") return g_variant_new_string(self->label_.c_str());
  if (name == "XAyatanaOrderingIndex") return g_variant_new_uint32(0);
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", property);
  return nullptr;
}

}  // namespace tesmo::linux_platform
