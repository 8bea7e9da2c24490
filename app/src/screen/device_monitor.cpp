#include "screen/device_monitor.hpp"

#include <vector>

#include "runtime/clock_reading.hpp"
#include "runtime/events.hpp"

namespace tesmo::device_privacy {

namespace {

using Kind = DeviceProperty::Kind;

}  // namespace

std::string_view occupancy_text(Occupancy value) {
  switch (value) {
    case Occupancy::in_use:
      return "inUse";
    case Occupancy::unused:
      return "unused";
    case Occupancy::unknown:
      break;
  }
  return "unknown";
}

std::string_view authorization_text(Authorization value) {
  switch (value) {
    case Authorization::not_determined:
      return "notDetermined";
    case Authorization::restricted:
      return "restricted";
    case Authorization::denied:
      return "denied";
    case Authorization::authorized:
      return "authorized";
    case Authorization::unknown:
      break;
  }
  return "unknown";
}

Authorization authorization_from_status(std::int64_t status) {
  if (status < 0 || status > 3) return Authorization::unknown;
  return static_cast<Authorization>(status);
}

Occupancy aggregate(std::span<const Occupancy> states) {
  bool unused = false;
  bool unknown = false;
  for (Occupancy state : states) {
    if (state == Occupancy::in_use) return Occupancy::in_use;
    if (state == Occupancy::unused) unused = true;
    if (state == Occupancy::unknown) unknown = true;
  }
  return unused && !unknown ? Occupancy::unused : Occupancy::unknown;
}

Monitor::Monitor(DeviceUse& backend, Clocks& clocks, std::shared_ptr<std::atomic<bool>> dirty, bool enabled)
    : backend_(backend), clocks_(clocks), dirty_(std::move(dirty)), timebase_(clocks.timebase()), enabled_(enabled) {
  next_full_ns_ = now_ns();
}

Monitor::~Monitor() { clear(); }

std::uint64_t Monitor::now_ns() {
  std::uint64_t ticks = clocks_.monotonic_ticks();
  return timebase_ ? ticks_to_ns(ticks, *timebase_).value_or(ticks) : ticks;
}

void Monitor::want(const DeviceProperty& property) {
  wanted_.insert(property);
  if (!listeners_.contains(property) && backend_.add_listener(property)) listeners_.insert(property);
}

bool Monitor::refresh(bool force) {
  if (!enabled_) return false;
  const bool notified = dirty_->exchange(false, std::memory_order_seq_cst);
  const std::uint64_t now = now_ns();
  if (!force && !notified && now < next_full_ns_) return false;

  wanted_.clear();
  want({Kind::microphone_list, {}});
  want({Kind::camera_list, {}});
  const Occupancy camera = read_camera();
  const Occupancy microphone = read_microphone();

  for (auto it = listeners_.begin(); it != listeners_.end();) {
    if (wanted_.contains(*it)) {
      ++it;
      continue;
    }
    backend_.remove_listener(*it);
    it = listeners_.erase(it);
  }
  const std::uint64_t period = listeners_.size() == wanted_.size() ? kSettledPeriodNs : kUnlistenedPeriodNs;
  next_full_ns_ = now > UINT64_MAX - period ? UINT64_MAX : now + period;

  const bool changed = camera != camera_ || microphone != microphone_;
  camera_ = camera;
  microphone_ = microphone;
  return changed;
}

Occupancy Monitor::read_camera() {
  auto devices = backend_.video_devices();
  if (!devices) return Occupancy::unknown;
  std::vector<Occupancy> states;
  for (const VideoDevice& device : *devices) {
    bool skip = false;
    Occupancy state = probe_camera(device, skip);
    if (!skip) states.push_back(state);
  }
  return aggregate(states);
}

Occupancy Monitor::probe_camera(const VideoDevice& device, bool& skip) {
  // A node that cannot capture is not a camera.
  if (!device.capture) {
    skip = true;
    return Occupancy::unknown;
  }
  want({Kind::camera_running, device.id});
  auto running = backend_.video_running(device.id);
  if (!running) return Occupancy::unknown;
  if (*running == 0) return Occupancy::unused;
  if (*running != 1) return Occupancy::unknown;
  // Running somewhere: in use unless the device also sends (then it cannot be told from a virtual output).
  auto outputs = backend_.video_output_streams(device.id);
  return outputs && *outputs == 0 ? Occupancy::in_use : Occupancy::unknown;
}

Occupancy Monitor::read_microphone() {
  auto streams = backend_.capture_streams();
  if (!streams || streams->empty()) return Occupancy::unknown;
  for (const std::string& id : *streams) want({Kind::microphone_running, id});
  bool idle = false;
  bool unknown = false;
  for (const std::string& id : *streams) {
    auto running = backend_.capture_running(id);
    if (running && *running == 1) return Occupancy::in_use;
    if (running && *running == 0) {
      idle = true;
    } else {
      unknown = true;
    }
  }
  return idle && !unknown ? Occupancy::unused : Occupancy::unknown;
}

void Monitor::clear() {
  for (const DeviceProperty& property : listeners_) backend_.remove_listener(property);
  listeners_.clear();
  wanted_.clear();
  camera_ = Occupancy::unknown;
  microphone_ = Occupancy::unknown;
}

void Monitor::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  next_full_ns_ = now_ns();
  if (!enabled) clear();
}

std::shared_ptr<DeviceMonitor> DeviceMonitor::from_store(DeviceUse& backend, Clocks& clocks,
                                                         tesmo_core::store::Store* store) {
  bool enabled = false;
  if (store != nullptr) {
    auto value = store->get_metadata(kMonitoringKey);
    enabled = value && *value && **value == "1";
  }
  return std::make_shared<DeviceMonitor>(backend, clocks, enabled);
}

DeviceMonitor::DeviceMonitor(DeviceUse& backend, Clocks& clocks, bool enabled)
    : backend_(backend),
      dirty_(std::make_shared<std::atomic<bool>>(false)),
      monitor_(backend, clocks, dirty_, enabled) {
  // The handler keeps the flag alive itself: a notice may arrive after the monitor is gone.
  backend_.set_change_handler([dirty = dirty_] { dirty->store(true, std::memory_order_seq_cst); });
}

bool refresh(DeviceMonitor& monitor, EventSink& events, bool force) {
  bool changed = false;
  bool occupied = false;
  {
    auto guard = monitor.guarded().lock();
    if (!guard) return false;
    changed = (*guard)->refresh(force);
    occupied = (*guard)->camera() == Occupancy::in_use || (*guard)->microphone() == Occupancy::in_use;
  }
  if (changed) emit_event(events, kChangedEvent, nullptr);
  return occupied;
}

}  // namespace tesmo::device_privacy
