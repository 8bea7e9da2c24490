// A stand-in StatusNotifierWatcher for the start-up benchmark: owns org.kde.StatusNotifierWatcher on the session
// bus, says a host is present (so the program serves its status item rather than falling back), and prints the
// wall clock in milliseconds since the epoch, with the registering service, for every RegisterStatusNotifierItem.
// It prints "ready" once it owns the name, so the benchmark starts the program only after that.
#include <gio/gio.h>

#include <cstdio>
#include <ctime>

namespace {

constexpr const char* kWatcherXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
</node>)xml";

double epoch_ms() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

void on_call(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* parameters,
             GDBusMethodInvocation* invocation, gpointer) {
  if (g_strcmp0(method, "RegisterStatusNotifierItem") == 0) {
    const char* service = nullptr;
    g_variant_get(parameters, "(&s)", &service);
    std::printf("registered %.3f %s\n", epoch_ms(), service);
    std::fflush(stdout);
  }
  g_dbus_method_invocation_return_value(invocation, nullptr);
}

GVariant* on_property(GDBusConnection*, const char*, const char*, const char*, const char* name, GError**, gpointer) {
  if (g_strcmp0(name, "IsStatusNotifierHostRegistered") == 0) return g_variant_new_boolean(TRUE);
  if (g_strcmp0(name, "ProtocolVersion") == 0) return g_variant_new_int32(0);
  return g_variant_new_strv(nullptr, 0);
}

struct Watcher {
  GDBusNodeInfo* node = nullptr;
  GMainLoop* loop = nullptr;
};

}  // namespace

int main() {
  static const GDBusInterfaceVTable vtable = {on_call, on_property, nullptr, {}};
  Watcher watcher{g_dbus_node_info_new_for_xml(kWatcherXml, nullptr), g_main_loop_new(nullptr, FALSE)};
  g_bus_own_name(
      G_BUS_TYPE_SESSION, "org.kde.StatusNotifierWatcher", G_BUS_NAME_OWNER_FLAGS_NONE,
      +[](GDBusConnection* connection, const char*, gpointer self) {
        g_dbus_connection_register_object(connection, "/StatusNotifierWatcher",
                                          static_cast<Watcher*>(self)->node->interfaces[0], &vtable, nullptr,
                                          nullptr, nullptr);
      },
      +[](GDBusConnection*, const char*, gpointer) {
        std::printf("ready\n");
        std::fflush(stdout);
      },
      +[](GDBusConnection*, const char*, gpointer self) { g_main_loop_quit(static_cast<Watcher*>(self)->loop); },
      &watcher, nullptr);
  g_main_loop_run(watcher.loop);
  return 1;  // lost the name or the bus
}
