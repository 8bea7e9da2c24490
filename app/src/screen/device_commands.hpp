#pragma once
// The two commands of the camera and microphone monitor: get_device_privacy (the state of the last read and
// this program's capture permissions) and set_device_monitoring (the stored switch, then the monitor).

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/dispatch.hpp"
#include "screen/device_monitor.hpp"

namespace tesmo {

namespace device_privacy {

// The reply of get_device_privacy.
struct DevicePrivacyDto {
  bool supported = true;
  bool monitoring_enabled = false;
  Occupancy camera_occupancy = Occupancy::unknown;
  Occupancy microphone_occupancy = Occupancy::unknown;
  Authorization camera_authorization = Authorization::unknown;
  Authorization microphone_authorization = Authorization::unknown;
};

nlohmann::ordered_json to_json(const DevicePrivacyDto& dto);

}  // namespace device_privacy

// The monitor outlives the registry.
void register_device_commands(CommandRegistry& registry, std::shared_ptr<device_privacy::DeviceMonitor> monitor);

}  // namespace tesmo
