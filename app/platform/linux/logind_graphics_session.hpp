#pragma once
// The graphics session from systemd-logind: this process's session (GetSessionByPID) and its properties
// Active and LockedHint, kept current by a D-Bus proxy that follows their change signals on the GLib main
// context the object was made on (the GTK loop's). usable() only reads the proxy's cache, so any thread may
// ask without a bus round trip.
//
// Without a system bus, without logind, or for a process outside any logind session (a test display), the
// session counts as usable: the X connection of the frontmost-application lookup is then the only check.

#include <memory>
#include <string>

#include "ports/graphics_session.hpp"

namespace tesmo::linux_platform {

class LogindGraphicsSession final : public GraphicsSession {
 public:
  // An empty address means the system bus; tests pass a private bus on which a stand-in plays logind.
  explicit LogindGraphicsSession(std::string bus_address = {});
  ~LogindGraphicsSession() override;
  LogindGraphicsSession(const LogindGraphicsSession&) = delete;
  LogindGraphicsSession& operator=(const LogindGraphicsSession&) = delete;

  bool usable() override;
  // True once the session's proxy exists (for tests: the asynchronous set-up has finished).
  bool following() const;

  struct State;  // shared with the asynchronous set-up, which may finish after the object is gone

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tesmo::linux_platform
