// The logind graphics session against a private message bus on which the test plays logind: the session found by
// the process id, its Active and LockedHint followed through their change signals.
#include "linux/logind_graphics_session.hpp"

#include <gio/gio.h>

#include <gtest/gtest.h>

#include "support/private_bus.hpp"

namespace tesmo::linux_platform {
namespace {

using tesmo::testing::PrivateBus;

constexpr const char* kXml =
    "<node>"
    "<interface name='org.freedesktop.login1.Manager'>"
    "<method name='GetSessionByPID'><arg type='u' direction='in'/><arg type='o' direction='out'/></method>"
    "</interface>"
    "<interface name='org.freedesktop.login1.Session'>"
    "<property name='Active' type='b' access='read'/><property name='LockedHint' type='b' access='read'/>"
    "</interface>"
    "</node>";
constexpr const char* kSessionPath = "/org/freedesktop/login1/session/c1";

struct Logind {
  bool active = true;
  bool locked = false;
};

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
             GDBusMethodInvocation* invocation, gpointer) {
  g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", kSessionPath));
}

GVariant* on_get(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* name, GError**,
                 gpointer data) {
  auto* state = static_cast<Logind*>(data);
  return g_variant_new_boolean(g_strcmp0(name, "Active") == 0 ? state->active : state->locked);
}

class LogindSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    logind = bus.connect();
    ASSERT_NE(logind, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        logind, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
    info = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable manager{on_call, nullptr, nullptr, {}};
    static const GDBusInterfaceVTable session{nullptr, on_get, nullptr, {}};
    ASSERT_NE(g_dbus_connection_register_object(logind, "/org/freedesktop/login1", info->interfaces[0], &manager,
                                                &state, nullptr, nullptr),
              0u);
    ASSERT_NE(g_dbus_connection_register_object(logind, kSessionPath, info->interfaces[1], &session, &state,
                                                nullptr, nullptr),
              0u);
  }
  void TearDown() override {
    if (info != nullptr) g_dbus_node_info_unref(info);
    if (logind != nullptr) g_object_unref(logind);
  }
  void change(const char* name, bool value) {
    GVariantBuilder changed;
    g_variant_builder_init(&changed, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&changed, "{sv}", name, g_variant_new_boolean(value));
    ASSERT_TRUE(g_dbus_connection_emit_signal(
        logind, nullptr, kSessionPath, "org.freedesktop.DBus.Properties", "PropertiesChanged",
        g_variant_new("(sa{sv}as)", "org.freedesktop.login1.Session", &changed, nullptr), nullptr));
    g_dbus_connection_flush_sync(logind, nullptr, nullptr);
  }

  PrivateBus bus;
  GDBusConnection* logind = nullptr;
  GDBusNodeInfo* info = nullptr;
  Logind state;
};

TEST_F(LogindSession, FollowsActiveAndTheLockWithoutAskingTheBusOnEachCall) {
  LogindGraphicsSession session(bus.address());
  EXPECT_TRUE(session.usable()) << "usable until logind has answered";
  ASSERT_TRUE(testing::pump_until([&] { return session.following(); }));
  EXPECT_TRUE(session.usable());
  state.locked = true;
  change("LockedHint", true);
  ASSERT_TRUE(testing::pump_until([&] { return !session.usable(); }));
  state.locked = false;
  change("LockedHint", false);
  ASSERT_TRUE(testing::pump_until([&] { return session.usable(); }));
  state.active = false;
  change("Active", false);
  ASSERT_TRUE(testing::pump_until([&] { return !session.usable(); }));
}

TEST(LogindSessionAbsent, NoLogindMeansUsable) {
  PrivateBus bus;
  LogindGraphicsSession session(bus.address());
  testing::pump_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(session.following());
  EXPECT_TRUE(session.usable());
  LogindGraphicsSession nowhere("unix:path=/nonexistent/bus");
  EXPECT_TRUE(nowhere.usable());
}

}  // namespace
}  // namespace tesmo::linux_platform
