#include "support/fake_notification_server.hpp"

#include <gio/gio.h>

namespace tesmo::testing {

namespace {

constexpr const char* kIntrospection = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/>
    </method>
  </interface>
</node>)";

}  // namespace

FakeNotificationServer::FakeNotificationServer(const std::string& address, bool markup) : markup_(markup) {
  thread_ = std::thread([this, address] { run(address); });
  std::unique_lock lock(mutex_);
  ready_cv_.wait(lock, [&] { return ready_; });
}

FakeNotificationServer::~FakeNotificationServer() {
  g_main_loop_quit(loop_);
  thread_.join();
}

void FakeNotificationServer::set_markup(bool markup) {
  std::lock_guard lock(mutex_);
  markup_ = markup;
}

std::vector<FakeNotificationServer::Received> FakeNotificationServer::received() {
  std::lock_guard lock(mutex_);
  return received_;
}

void FakeNotificationServer::on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                                   GVariant* params, GDBusMethodInvocation* invocation, gpointer self_ptr) {
  auto* self = static_cast<FakeNotificationServer*>(self_ptr);
  const std::string name = method;
  if (name == "GetCapabilities") {
    GVariantBuilder caps;
    g_variant_builder_init(&caps, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&caps, "s", "body");
    bool markup;
    {
      std::lock_guard lock(self->mutex_);
      markup = self->markup_;
    }
    if (markup) g_variant_builder_add(&caps, "s", "body-markup");
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &caps));
  } else if (name == "Notify") {
    const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
    guint32 replaces = 0;
    g_variant_get_child(params, 0, "&s", &app);
    g_variant_get_child(params, 1, "u", &replaces);
    g_variant_get_child(params, 2, "&s", &icon);
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    {
      std::lock_guard lock(self->mutex_);
      self->received_.push_back({app, summary, body});
    }
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 7u));
  } else if (name == "GetServerInformation") {
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "fake", "tesmo", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }
}

void FakeNotificationServer::run(const std::string& address) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  loop_ = g_main_loop_new(context, FALSE);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
      address.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::on_call, nullptr, nullptr, {}};
  if (bus != nullptr && info != nullptr) {
    g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, this,
                                      nullptr, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.Notifications", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE,
        5000, nullptr, nullptr);
    if (reply != nullptr) {
      owned_ = true;
      g_variant_unref(reply);
    }
  }
  {
    std::lock_guard lock(mutex_);
    ready_ = true;
  }
  ready_cv_.notify_all();
  g_main_loop_run(loop_);
  if (info != nullptr) g_dbus_node_info_unref(info);
  if (bus != nullptr) {
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
  }
  g_main_loop_unref(loop_);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
}

}  // namespace tesmo::testing
