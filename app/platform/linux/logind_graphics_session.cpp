#include "linux/logind_graphics_session.hpp"

#include <gio/gio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

namespace tesmo::linux_platform {

struct LogindGraphicsSession::State {
  std::mutex mutex;
  GDBusProxy* proxy = nullptr;
  GCancellable* cancellable = g_cancellable_new();
  std::atomic<bool> following{false};

  ~State() {
    g_cancellable_cancel(cancellable);
    g_object_unref(cancellable);
    if (proxy != nullptr) g_object_unref(proxy);
  }
};

namespace {

struct Pending {
  std::weak_ptr<LogindGraphicsSession::State> state;
  GDBusConnection* connection;
};

void on_proxy(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GDBusProxy* proxy = g_dbus_proxy_new_finish(result, nullptr);
  if (auto state = pending->state.lock(); state && proxy != nullptr) {
    std::lock_guard lock(state->mutex);
    state->proxy = proxy;
    proxy = nullptr;
    state->following.store(true);
  }
  if (proxy != nullptr) g_object_unref(proxy);
  g_object_unref(pending->connection);
  delete pending;
}

void on_session_path(GObject* source, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, nullptr);
  auto state = pending->state.lock();
  if (reply == nullptr || !state) {
    if (reply != nullptr) g_variant_unref(reply);
    g_object_unref(pending->connection);
    delete pending;
    return;
  }
  const gchar* path = nullptr;
  g_variant_get(reply, "(&o)", &path);
  g_dbus_proxy_new(pending->connection, G_DBUS_PROXY_FLAGS_DO_NOT_AUTO_START, nullptr, "org.freedesktop.login1",
                   path, "org.freedesktop.login1.Session", state->cancellable, on_proxy, pending);
  g_variant_unref(reply);
}

}  // namespace

LogindGraphicsSession::LogindGraphicsSession(std::string bus_address) : state_(std::make_shared<State>()) {
  GDBusConnection* connection = nullptr;
  if (bus_address.empty()) {
    connection = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  } else {
    connection = g_dbus_connection_new_for_address_sync(
        bus_address.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
  }
  if (connection == nullptr) return;
  auto* pending = new Pending{state_, connection};
  g_dbus_connection_call(connection, "org.freedesktop.login1", "/org/freedesktop/login1",
                         "org.freedesktop.login1.Manager", "GetSessionByPID",
                         g_variant_new("(u)", static_cast<guint32>(getpid())), G_VARIANT_TYPE("(o)"),
                         G_DBUS_CALL_FLAGS_NO_AUTO_START, 2000, state_->cancellable, on_session_path, pending);
}

LogindGraphicsSession::~LogindGraphicsSession() = default;

bool LogindGraphicsSession::following() const { return state_->following.load(); }

bool LogindGraphicsSession::usable() {
  std::lock_guard lock(state_->mutex);
  if (state_->proxy == nullptr) return true;
  bool usable = true;
  if (GVariant* active = g_dbus_proxy_get_cached_property(state_->proxy, "Active")) {
    if (g_variant_is_of_type(active, G_VARIANT_TYPE_BOOLEAN)) usable = g_variant_get_boolean(active);
    g_variant_unref(active);
  }
  if (GVariant* locked = g_dbus_proxy_get_cached_property(state_->proxy, "LockedHint")) {
    if (g_variant_is_of_type(locked, G_VARIANT_TYPE_BOOLEAN) && g_variant_get_boolean(locked)) usable = false;
    g_variant_unref(locked);
  }
  return usable;
}

}  // namespace tesmo::linux_platform
