#pragma once
// The camera and microphone in-use monitor: is either device used right now, by any program? The settings
// page shows the answer, and the automatic Rest Space start refuses to cover the screen while one is in use.
//
// The monitor asks the system (the DeviceUse port) only when a change notice came in, when it is forced, or
// when its deadline passed: 5 seconds after a full read when every property it needs has a listener, 2 seconds
// while one has none. Every other call is one atomic swap and one clock comparison, so the focus ticker can
// call it every second.
//
// Lock order: the monitor's lock comes before AppCore's. Nothing here takes AppCore; set_device_monitoring
// takes it inside the monitor's lock, and no path takes them the other way round, so `refresh` must never be
// called with AppCore held.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string_view>

#include "ports/clocks.hpp"
#include "ports/device_use.hpp"
#include "ports/event_sink.hpp"
#include "runtime/guarded.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo::device_privacy {

inline constexpr std::string_view kMonitoringKey = "device_monitoring_enabled";
inline constexpr std::string_view kChangedEvent = "tesmo://device-privacy-changed";
inline constexpr std::uint64_t kSettledPeriodNs = 5'000'000'000;
inline constexpr std::uint64_t kUnlistenedPeriodNs = 2'000'000'000;

enum class Occupancy : std::uint8_t { in_use = 0, unused = 1, unknown = 2 };
enum class Authorization : std::uint8_t { not_determined = 0, restricted = 1, denied = 2, authorized = 3, unknown = 4 };

std::string_view occupancy_text(Occupancy value);
std::string_view authorization_text(Authorization value);
// The system's status number: 0 to 3 as they are, anything else unknown.
Authorization authorization_from_status(std::int64_t status);

// The fold of several devices: one in use decides; else unused when at least one was unused and none unknown;
// else (an empty list included) unknown.
Occupancy aggregate(std::span<const Occupancy> states);

// The state behind the monitor's lock.
class Monitor {
 public:
  // Both occupancies unknown, no listeners, the first refresh reads at once. `dirty` is the flag the change
  // handler sets; the backend and the clocks outlive the monitor.
  Monitor(DeviceUse& backend, Clocks& clocks, std::shared_ptr<std::atomic<bool>> dirty, bool enabled);
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;
  ~Monitor();

  // A full read when due (see the top of this file); true when the camera or microphone state changed.
  bool refresh(bool force);
  // Removes every listener and forgets both states; the switch and the deadline stay.
  void clear();

  // Switches monitoring; a change moves the deadline to now, and switching off clears.
  void set_enabled(bool enabled);

  bool enabled() const { return enabled_; }
  Occupancy camera() const { return camera_; }
  Occupancy microphone() const { return microphone_; }
  const std::set<DeviceProperty>& listeners() const { return listeners_; }
  const std::set<DeviceProperty>& wanted() const { return wanted_; }

 private:
  void want(const DeviceProperty& property);
  Occupancy read_camera();
  Occupancy probe_camera(const VideoDevice& device, bool& skip);
  Occupancy read_microphone();
  std::uint64_t now_ns();

  DeviceUse& backend_;
  Clocks& clocks_;
  std::shared_ptr<std::atomic<bool>> dirty_;
  std::optional<Timebase> timebase_;
  std::uint64_t next_full_ns_ = 0;
  std::set<DeviceProperty> listeners_;
  std::set<DeviceProperty> wanted_;
  Occupancy camera_ = Occupancy::unknown;
  Occupancy microphone_ = Occupancy::unknown;
  bool enabled_ = false;
};

// The monitor the shell keeps, beside AppCore and apart from its lock.
class DeviceMonitor {
 public:
  // Enabled exactly when a store is given and its "device_monitoring_enabled" reads "1". Installs the change
  // handler on the backend.
  static std::shared_ptr<DeviceMonitor> from_store(DeviceUse& backend, Clocks& clocks,
                                                   tesmo_core::store::Store* store);

  DeviceMonitor(DeviceUse& backend, Clocks& clocks, bool enabled);

  Guarded<Monitor>& guarded() { return monitor_; }
  DeviceUse& backend() { return backend_; }

 private:
  DeviceUse& backend_;
  std::shared_ptr<std::atomic<bool>> dirty_;
  Guarded<Monitor> monitor_;
};

// Called every second by the focus ticker (force false) and by the automatic Rest Space start (force true):
// true when afterwards the camera or the microphone is in use. A change of either state is told to every
// window as "tesmo://device-privacy-changed". A broken monitor lock answers false. Never with AppCore held.
bool refresh(DeviceMonitor& monitor, EventSink& events, bool force);

}  // namespace tesmo::device_privacy
