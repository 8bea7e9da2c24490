#pragma once
// An in-memory machine of video devices and capture streams that a test scripts, failures included. It records
// every listener change and every read, so a test sees what the monitor asked.

#include <map>
#include <mutex>
#include <set>

#include "ports/device_use.hpp"

namespace tesmo::fake {

class FakeDeviceUse final : public DeviceUse {
 public:
  struct Camera {
    bool capture = true;
    std::optional<std::uint32_t> running = 0;        // absent: the read fails
    std::optional<std::uint32_t> output_streams = 0;  // absent: the read fails
  };

  void set_change_handler(std::function<void()> handler) override;
  bool add_listener(const DeviceProperty& property) override;
  void remove_listener(const DeviceProperty& property) override;
  std::optional<std::vector<VideoDevice>> video_devices() override;
  std::optional<std::uint32_t> video_running(const std::string& id) override;
  std::optional<std::uint32_t> video_output_streams(const std::string& id) override;
  std::optional<std::vector<std::string>> capture_streams() override;
  std::optional<std::uint32_t> capture_running(const std::string& id) override;
  CaptureAuthorizations authorizations() override;

  // Scripting (any thread).
  void set_camera(const std::string& id, Camera camera);
  void remove_camera(const std::string& id);
  void set_camera_list_readable(bool readable);
  // absent: the stream's status cannot be read.
  void set_stream(const std::string& id, std::optional<std::uint32_t> running);
  void remove_stream(const std::string& id);
  void set_stream_list_readable(bool readable);
  void set_authorizations(CaptureAuthorizations value);
  // Properties whose add_listener fails.
  void refuse_listener(const DeviceProperty& property);
  // Calls the handler as a change notice of the system would.
  void notify_change();

  // Recording.
  std::set<DeviceProperty> listeners() const;
  int added() const;
  int removed() const;
  // Reads of the device and stream lists so far (a full re-read asks each once).
  int list_reads() const;

 private:
  mutable std::mutex mutex_;
  std::function<void()> handler_;
  std::map<std::string, Camera> cameras_;
  std::map<std::string, std::optional<std::uint32_t>> streams_;
  bool cameras_readable_ = true;
  bool streams_readable_ = true;
  CaptureAuthorizations authorizations_{3, 3};
  std::set<DeviceProperty> refused_;
  std::set<DeviceProperty> listeners_;
  int added_ = 0;
  int removed_ = 0;
  int list_reads_ = 0;
};

}  // namespace tesmo::fake
