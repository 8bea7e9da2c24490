#include "linux/exit_requests.hpp"

#include <gio/gio.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>

namespace tesmo::linux_platform {

void LoopExit::request_exit(int status) {
  status_ = status;
  g_idle_add_full(G_PRIORITY_HIGH, [](gpointer) -> gboolean {
    if (gtk_main_level() > 0) gtk_main_quit();
    return G_SOURCE_REMOVE;
  }, nullptr, nullptr);
}

struct ExitRequestSources::State {
  std::function<void()> on_exit_request;
  LoopExit* exit = nullptr;
  bool requested = false;
  std::vector<guint> signal_sources;
  GDBusConnection* system_bus = nullptr;
  guint subscription = 0;
  GCancellable* cancellable = g_cancellable_new();

  void request() {
    if (requested) return;
    requested = true;
    if (on_exit_request) on_exit_request();
    exit->request_exit(kExitOk);
  }

  static gboolean on_signal(gpointer data) {
    static_cast<State*>(data)->request();
    return G_SOURCE_CONTINUE;
  }

  static void on_prepare_for_shutdown(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                      GVariant* parameters, gpointer data) {
    gboolean starting = FALSE;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(b)"))) g_variant_get(parameters, "(b)", &starting);
    if (starting) static_cast<State*>(data)->request();
  }

  static void on_bus(GObject*, GAsyncResult* result, gpointer data) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_finish(result, &error);
    if (bus == nullptr) {
      // No system bus (a container, a test): the signals above still end the program cleanly.
      g_error_free(error);
      return;
    }
    auto* self = static_cast<State*>(data);
    self->system_bus = bus;
    self->subscription = g_dbus_connection_signal_subscribe(
        bus, "org.freedesktop.login1", "org.freedesktop.login1.Manager", "PrepareForShutdown",
        "/org/freedesktop/login1", nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_shutdown, self, nullptr);
  }
};

ExitRequestSources::ExitRequestSources(std::function<void()> on_exit_request, LoopExit& exit)
    : state_(std::make_unique<State>()) {
  state_->on_exit_request = std::move(on_exit_request);
  state_->exit = &exit;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    state_->signal_sources.push_back(g_unix_signal_add(signal, &State::on_signal, state_.get()));
  }
  g_bus_get(G_BUS_TYPE_SYSTEM, state_->cancellable, &State::on_bus, state_.get());
}

ExitRequestSources::~ExitRequestSources() {
  g_cancellable_cancel(state_->cancellable);
  g_object_unref(state_->cancellable);
  for (guint source : state_->signal_sources) g_source_remove(source);
  if (state_->system_bus) {
    if (state_->subscription) g_dbus_connection_signal_unsubscribe(state_->system_bus, state_->subscription);
    g_object_unref(state_->system_bus);
  }
}

}  // namespace tesmo::linux_platform
