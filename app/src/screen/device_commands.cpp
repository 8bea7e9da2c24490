#include "screen/device_commands.hpp"

#include "runtime/app_core.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"

namespace tesmo {

namespace device_privacy {

namespace {

constexpr std::string_view kMonitorUnavailable = "device_monitor_unavailable";

CommandResult get_device_privacy(DeviceMonitor& monitor) {
  DevicePrivacyDto dto;
  {
    auto guard = monitor.guarded().lock();
    if (!guard) return std::unexpected(std::string(kMonitorUnavailable));
    dto.monitoring_enabled = (*guard)->enabled();
    dto.camera_occupancy = (*guard)->camera();
    dto.microphone_occupancy = (*guard)->microphone();
  }
  // The permissions are asked outside the monitor's lock: the system may take its time.
  const CaptureAuthorizations statuses = monitor.backend().authorizations();
  dto.camera_authorization = authorization_from_status(statuses.video);
  dto.microphone_authorization = authorization_from_status(statuses.audio);
  return to_json(dto);
}

CommandResult set_device_monitoring(DeviceMonitor& monitor, CommandContext& ctx) {
  auto enabled = ctx.args.required_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  {
    // The monitor's lock first, AppCore's inside it: the one order in which the two meet.
    auto guard = monitor.guarded().lock();
    if (!guard) return std::unexpected(std::string(kMonitorUnavailable));
    if (ctx.state == nullptr) return std::unexpected(std::string(kStorageUnavailable));
    {
      auto core = lock_core(*ctx.state);
      if (!core) return std::unexpected(core.error());
      auto store = (*core)->ensure_open();
      if (!store) return std::unexpected(store.error());
      if (auto written = (*store)->set_metadata(kMonitoringKey, *enabled ? "1" : "0"); !written) {
        return std::unexpected(map_core_err(written.error()));
      }
    }
    (*guard)->set_enabled(*enabled);
  }
  emit_event(ctx.platform.events, kChangedEvent, nullptr);
  return nullptr;
}

}  // namespace

nlohmann::ordered_json to_json(const DevicePrivacyDto& dto) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["supported"] = dto.supported;
  out["monitoringEnabled"] = dto.monitoring_enabled;
  out["cameraOccupancy"] = occupancy_text(dto.camera_occupancy);
  out["microphoneOccupancy"] = occupancy_text(dto.microphone_occupancy);
  out["cameraAuthorization"] = authorization_text(dto.camera_authorization);
  out["microphoneAuthorization"] = authorization_text(dto.microphone_authorization);
  return out;
}

}  // namespace device_privacy

void register_device_commands(CommandRegistry& registry, std::shared_ptr<device_privacy::DeviceMonitor> monitor) {
  registry.add_without_arguments("get_device_privacy", [monitor](CommandContext&) {
    return device_privacy::get_device_privacy(*monitor);
  });
  registry.add("set_device_monitoring", [monitor](CommandContext& ctx) {
    return device_privacy::set_device_monitoring(*monitor, ctx);
  });
}

}  // namespace tesmo
