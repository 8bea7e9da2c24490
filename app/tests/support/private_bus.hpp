#pragma once
// A dbus-daemon of the test's own, ended with the object, and the calls a test makes on it while it pumps the
// default GLib main context (where the objects under test serve their calls).

#include <gio/gio.h>
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace tesmo::testing {

class PrivateBus {
 public:
  PrivateBus();
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;
  const std::string& address() const { return address_; }
  // A new connection to the bus; null on failure.
  GDBusConnection* connect() const;

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// Runs the default main context until `done` holds or the time is up; answers `done()`.
bool pump_until(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(60));
// Runs the default main context for a short while (lets queued signals arrive).
void pump_for(std::chrono::milliseconds time);

// An asynchronous call whose reply the default context delivers; null on error (its message in `error`).
GVariant* call(GDBusConnection* connection, const char* destination, const char* path, const char* interface,
               const char* method, GVariant* parameters, const char* reply_type, std::string* error = nullptr);

}  // namespace tesmo::testing
