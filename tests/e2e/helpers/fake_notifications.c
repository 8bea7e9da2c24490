/* A stand-in for the desktop's notification service on the session bus: it owns org.freedesktop.Notifications,
 * answers Notify with increasing ids, and prints one line per notification ("notify<TAB>summary<TAB>body") to
 * standard output, for the end-to-end tests to read. */
#include <gio/gio.h>
#include <stdio.h>

static const char kIntrospection[] =
    "<node><interface name='org.freedesktop.Notifications'>"
    "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/><arg type='s' direction='in'/>"
    "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='as' direction='in'/>"
    "<arg type='a{sv}' direction='in'/><arg type='i' direction='in'/><arg type='u' direction='out'/></method>"
    "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
    "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
    "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
    "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
    "</interface></node>";

static guint32 next_id = 1;

static void on_call(GDBusConnection *c, const gchar *sender, const gchar *path, const gchar *iface,
                    const gchar *method, GVariant *params, GDBusMethodInvocation *inv, gpointer data) {
  (void)c; (void)sender; (void)path; (void)iface; (void)data;
  if (g_strcmp0(method, "Notify") == 0) {
    const gchar *summary = NULL, *body = NULL;
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    printf("notify\t%s\t%s\n", summary, body);
    fflush(stdout);
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", next_id++));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    const gchar *caps[] = {"body", NULL};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
  } else if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(inv, g_variant_new("(ssss)", "fake", "tesmo-e2e", "1", "1.2"));
  } else {
    g_dbus_method_invocation_return_value(inv, NULL);
  }
}

static void on_bus(GDBusConnection *c, const gchar *name, gpointer data) {
  (void)name;
  static const GDBusInterfaceVTable vtable = {on_call, NULL, NULL, {0}};
  GDBusNodeInfo *info = data;
  g_dbus_connection_register_object(c, "/org/freedesktop/Notifications", info->interfaces[0], &vtable, NULL, NULL, NULL);
}

static void on_name(GDBusConnection *c, const gchar *name, gpointer data) {
  (void)c; (void)name; (void)data;
  printf("ready\n");
  fflush(stdout);
}

int main(void) {
  GDBusNodeInfo *info = g_dbus_node_info_new_for_xml(kIntrospection, NULL);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_REPLACE, on_bus, on_name,
                 NULL, info, NULL);
  g_main_loop_run(g_main_loop_new(NULL, FALSE));
  return 0;
}
