#include "support/private_bus.hpp"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tesmo::testing {

PrivateBus::PrivateBus() {
  int fds[2];
  if (::pipe(fds) != 0) return;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>("/usr/bin/dbus-daemon"), const_cast<char*>("--session"),
                  const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"),
                  const_cast<char*>("--print-address=1"), nullptr};
  if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  char c;
  while (pid_ > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
  ::close(fds[0]);
}

PrivateBus::~PrivateBus() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

GDBusConnection* PrivateBus::connect() const {
  GDBusConnection* c = g_dbus_connection_new_for_address_sync(
      address_.c_str(),
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (c != nullptr) g_dbus_connection_set_exit_on_close(c, FALSE);
  return c;
}

bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return done();
}

void pump_for(std::chrono::milliseconds time) {
  const auto deadline = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
}

GVariant* call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* reply_type, std::string* error) {
  struct Outcome {
    bool done = false;
    GVariant* reply = nullptr;
    std::string error;
  } outcome;
  g_dbus_connection_call(
      connection, destination, path, interface, method, parameters,
      reply_type != nullptr ? G_VARIANT_TYPE(reply_type) : nullptr, G_DBUS_CALL_FLAGS_NONE, 3000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* o = static_cast<Outcome*>(data);
        GError* e = nullptr;
        o->reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &e);
        if (e != nullptr) {
          o->error = e->message;
          g_error_free(e);
        }
        o->done = true;
      },
      &outcome);
  pump_until([&] { return outcome.done; }, std::chrono::seconds(5));
  if (error != nullptr) *error = outcome.error;
  return outcome.reply;
}

}  // namespace tesmo::testing
