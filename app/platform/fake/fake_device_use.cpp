#include "fake/fake_device_use.hpp"

namespace tesmo::fake {

void FakeDeviceUse::set_change_handler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

bool FakeDeviceUse::add_listener(const DeviceProperty& property) {
  std::lock_guard lock(mutex_);
  if (refused_.contains(property)) return false;
  listeners_.insert(property);
  ++added_;
  return true;
}

void FakeDeviceUse::remove_listener(const DeviceProperty& property) {
  std::lock_guard lock(mutex_);
  if (listeners_.erase(property) != 0) ++removed_;
}

std::optional<std::vector<VideoDevice>> FakeDeviceUse::video_devices() {
  std::lock_guard lock(mutex_);
  ++list_reads_;
  if (!cameras_readable_) return std::nullopt;
  std::vector<VideoDevice> out;
  for (const auto& [id, camera] : cameras_) out.push_back({id, camera.capture});
  return out;
}

std::optional<std::uint32_t> FakeDeviceUse::video_running(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = cameras_.find(id);
  if (it == cameras_.end()) return std::nullopt;
  return it->second.running;
}

std::optional<std::uint32_t> FakeDeviceUse::video_output_streams(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = cameras_.find(id);
  if (it == cameras_.end()) return std::nullopt;
  return it->second.output_streams;
}

std::optional<std::vector<std::string>> FakeDeviceUse::capture_streams() {
  std::lock_guard lock(mutex_);
  ++list_reads_;
  if (!streams_readable_) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& [id, running] : streams_) out.push_back(id);
  return out;
}

std::optional<std::uint32_t> FakeDeviceUse::capture_running(const std::string& id) {
  std::lock_guard lock(mutex_);
  auto it = streams_.find(id);
  if (it == streams_.end()) return std::nullopt;
  return it->second;
}

CaptureAuthorizations FakeDeviceUse::authorizations() {
  std::lock_guard lock(mutex_);
  return authorizations_;
}

void FakeDeviceUse::set_camera(const std::string& id, Camera camera) {
  std::lock_guard lock(mutex_);
  cameras_[id] = camera;
}

void FakeDeviceUse::remove_camera(const std::string& id) {
  std::lock_guard lock(mutex_);
  cameras_.erase(id);
}

void FakeDeviceUse::set_camera_list_readable(bool readable) {
  std::lock_guard lock(mutex_);
  cameras_readable_ = readable;
}

void FakeDeviceUse::set_stream(const std::string& id, std::optional<std::uint32_t> running) {
  std::lock_guard lock(mutex_);
  streams_[id] = running;
}

void FakeDeviceUse::remove_stream(const std::string& id) {
  std::lock_guard lock(mutex_);
  streams_.erase(id);
}

void FakeDeviceUse::set_stream_list_readable(bool readable) {
  std::lock_guard lock(mutex_);
  streams_readable_ = readable;
}

void FakeDeviceUse::set_authorizations(CaptureAuthorizations value) {
  std::lock_guard lock(mutex_);
  authorizations_ = value;
}

void FakeDeviceUse::refuse_listener(const DeviceProperty& property) {
  std::lock_guard lock(mutex_);
  refused_.insert(property);
}

void FakeDeviceUse::notify_change() {
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (handler) handler();
}

std::set<DeviceProperty> FakeDeviceUse::listeners() const {
  std::lock_guard lock(mutex_);
  return listeners_;
}

int FakeDeviceUse::added() const {
  std::lock_guard lock(mutex_);
  return added_;
}

int FakeDeviceUse::removed() const {
  std::lock_guard lock(mutex_);
  return removed_;
}

int FakeDeviceUse::list_reads() const {
  std::lock_guard lock(mutex_);
  return list_reads_;
}

}  // namespace tesmo::fake
