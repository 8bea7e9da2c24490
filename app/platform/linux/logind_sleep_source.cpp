#include "linux/logind_sleep_source.hpp"

#include <gio/gio.h>

namespace tesmo::linux_platform {

struct LogindSleepSource::State {
  GDBusConnection* connection = nullptr;
  guint subscription = 0;
  SleepHandlers handlers;

  ~State() {
    if (connection != nullptr) {
      if (subscription != 0) g_dbus_connection_signal_unsubscribe(connection, subscription);
      g_object_unref(connection);
    }
  }
};

namespace {

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* parameters, gpointer user_data) {
  auto* handlers = static_cast<SleepHandlers*>(user_data);
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) return;
  gboolean going_to_sleep = FALSE;
  g_variant_get(parameters, "(b)", &going_to_sleep);
  if (going_to_sleep) {
    if (handlers->will_sleep) handlers->will_sleep();
  } else if (handlers->did_wake) {
    handlers->did_wake();
  }
}

}  // namespace

LogindSleepSource::LogindSleepSource(std::string bus_address) : bus_address_(std::move(bus_address)) {}

LogindSleepSource::~LogindSleepSource() = default;

std::expected<void, std::string> LogindSleepSource::start(SleepHandlers handlers) {
  if (state_) return std::unexpected(std::string("sleep source already started"));
  GError* error = nullptr;
  GDBusConnection* connection = nullptr;
  if (bus_address_.empty()) {
    connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &error);
  } else {
    connection = g_dbus_connection_new_for_address_sync(
        bus_address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
  }
  if (connection == nullptr) {
    std::string text = error != nullptr ? error->message : "cannot connect to the bus";
    if (error != nullptr) g_error_free(error);
    return std::unexpected(text);
  }
  auto state = std::make_unique<State>();
  state->connection = connection;
  state->handlers = std::move(handlers);
  state->subscription = g_dbus_connection_signal_subscribe(
      connection, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForSleep",
      "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, &state->handlers,
      nullptr);
  // The match rule goes to the bus asynchronously; one round trip on the same connection makes sure it is in
  // place before start() returns, so no notification sent after that is missed.
  GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "GetId", nullptr, G_VARIANT_TYPE("(s)"),
                                                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply != nullptr) g_variant_unref(reply);
  state_ = std::move(state);
  return {};
}

}  // namespace tesmo::linux_platform
