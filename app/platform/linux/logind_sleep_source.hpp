#pragma once
// Sleep and wake from systemd-logind: org.freedesktop.login1.Manager's signal PrepareForSleep(b) on the system
// bus, true before the machine sleeps and false after it woke. The handlers run on the GLib main context that
// was the thread's default when start() was called (the GTK loop's in the program).

#include <memory>
#include <string>

#include "ports/sleep_source.hpp"

namespace tesmo::linux_platform {

class LogindSleepSource final : public SleepSource {
 public:
  // An empty address means the system bus (which honours DBUS_SYSTEM_BUS_ADDRESS); tests pass the address of
  // a private bus on which a stand-in plays logind.
  explicit LogindSleepSource(std::string bus_address = {});
  ~LogindSleepSource() override;
  LogindSleepSource(const LogindSleepSource&) = delete;
  LogindSleepSource& operator=(const LogindSleepSource&) = delete;

  std::expected<void, std::string> start(SleepHandlers handlers) override;

 private:
  struct State;
  std::string bus_address_;
  std::unique_ptr<State> state_;
};

}  // namespace tesmo::linux_platform
