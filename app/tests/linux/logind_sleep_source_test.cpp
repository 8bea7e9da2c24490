// The logind sleep source against a private message bus on which the test plays logind.
#include "linux/logind_sleep_source.hpp"

#include <gio/gio.h>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "support/private_bus.hpp"

namespace tesmo::linux_platform {
namespace {

using tesmo::testing::PrivateBus;

class LogindSleep : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(bus.address().empty()) << "dbus-daemon did not start";
    context = g_main_context_new();
    g_main_context_push_thread_default(context);
    logind = bus.connect();
    ASSERT_NE(logind, nullptr);
    GVariant* reply = g_dbus_connection_call_sync(
        logind, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
        g_variant_new("(su)", "org.freedesktop.login1", 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000,
        nullptr, nullptr);
    ASSERT_NE(reply, nullptr);
    g_variant_unref(reply);
  }
  void TearDown() override {
    if (logind != nullptr) g_object_unref(logind);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void emit(GDBusConnection* from, const char* path, bool going_to_sleep) {
    ASSERT_TRUE(g_dbus_connection_emit_signal(from, nullptr, path, "org.freedesktop.login1.Manager",
                                              "PrepareForSleep", g_variant_new("(b)", going_to_sleep), nullptr));
    g_dbus_connection_flush_sync(from, nullptr, nullptr);
  }

  // Runs the context until `done` holds; the limit only ends a hang.
  template <class F>
  bool pump_until(F done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done() && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(context, FALSE);
    return done();
  }

  PrivateBus bus;
  GMainContext* context = nullptr;
  GDBusConnection* logind = nullptr;
};

TEST_F(LogindSleep, PrepareForSleepTrueAndFalseReachTheHandlersInOrder) {
  LogindSleepSource source(bus.address());
  std::vector<std::string> seen;
  ASSERT_TRUE(source.start({[&] { seen.push_back("sleep"); }, [&] { seen.push_back("wake"); }}).has_value());
  emit(logind, "/org/freedesktop/login1", true);
  emit(logind, "/org/freedesktop/login1", false);
  ASSERT_TRUE(pump_until([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"sleep", "wake"}));
  EXPECT_FALSE(source.start({}).has_value()) << "a source starts once";
}

TEST_F(LogindSleep, SignalsFromAnotherSenderOrPathAreIgnored) {
  LogindSleepSource source(bus.address());
  int calls = 0;
  ASSERT_TRUE(source.start({[&] { ++calls; }, [&] { ++calls; }}).has_value());
  GDBusConnection* impostor = bus.connect();
  ASSERT_NE(impostor, nullptr);
  emit(impostor, "/org/freedesktop/login1", true);
  emit(logind, "/somewhere/else", true);
  emit(logind, "/org/freedesktop/login1", false);  // the one real notification, sent last
  ASSERT_TRUE(pump_until([&] { return calls >= 1; }));
  for (int i = 0; i < 50; ++i) g_main_context_iteration(context, FALSE);
  EXPECT_EQ(calls, 1);
  g_object_unref(impostor);
}

TEST(LogindSleepNoBus, AnUnreachableBusIsAnErrorNotACrash) {
  LogindSleepSource source("unix:path=/nonexistent/tesmo-test-bus");
  auto started = source.start({});
  ASSERT_FALSE(started.has_value());
  EXPECT_FALSE(started.error().empty());
}

}  // namespace
}  // namespace tesmo::linux_platform
