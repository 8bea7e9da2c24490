#pragma once
// Camera and microphone use on Linux, read from the kernel's own files; nothing is ever opened for capture.
//
// - Video devices: /sys/class/video4linux/video*. A node counts as a camera when udev's data for it
//   (/run/udev/data/c<major>:<minor>) lists ":capture:" among ID_V4L_CAPABILITIES, or, without udev data,
//   when its sysfs "index" is 0 (the other indices are the metadata nodes of the same device).
// - A camera is held when some process has a descriptor on its node: a /proc/<pid>/fd/* link to /dev/videoN.
//   Descriptors of other users' processes cannot be read and are not seen. Linux has no output streams on a
//   capture node, so a held camera counts as in use.
// - Capture streams: /proc/asound/card*/pcm*c/sub*/status; "state: RUNNING" is recording, "closed" and the
//   other states are not.
// - Change notices: inotify on /dev (video nodes created or removed) and on each camera node (opened or
//   closed), delivered on the GLib main context. While every camera node is watched, the process table is
//   scanned again only after one of them was opened or closed (a process that ends closes its descriptors),
//   since a scan reads every descriptor of every process. /proc cannot be watched, so the capture streams have no
//   listener and the monitor re-reads them by its own deadline.
// - Permissions: "authorized" (3) when a capture node of the kind can be opened for reading and writing by
//   this user, "denied" (2) when nodes exist and access is refused, else unknown (4).
//
// Every root is a parameter, so tests run against fixture trees.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "ports/device_use.hpp"

namespace tesmo::linux_platform {

struct DeviceRoots {
  std::filesystem::path proc = "/proc";
  std::filesystem::path sys = "/sys";
  std::filesystem::path dev = "/dev";
  std::filesystem::path udev_data = "/run/udev/data";
};

class ProcfsDeviceUse final : public DeviceUse {
 public:
  explicit ProcfsDeviceUse(DeviceRoots roots = {});
  ~ProcfsDeviceUse() override;
  ProcfsDeviceUse(const ProcfsDeviceUse&) = delete;
  ProcfsDeviceUse& operator=(const ProcfsDeviceUse&) = delete;

  void set_change_handler(std::function<void()> handler) override;
  bool add_listener(const DeviceProperty& property) override;
  void remove_listener(const DeviceProperty& property) override;
  std::optional<std::vector<VideoDevice>> video_devices() override;
  std::optional<std::uint32_t> video_running(const std::string& id) override;
  std::optional<std::uint32_t> video_output_streams(const std::string& id) override;
  std::optional<std::vector<std::string>> capture_streams() override;
  std::optional<std::uint32_t> capture_running(const std::string& id) override;
  CaptureAuthorizations authorizations() override;

  // The inotify descriptor's pending events, read now (the main context's watch does the same); for tests.
  void drain_events();

 private:
  struct Watch;
  DeviceRoots roots_;
  std::mutex mutex_;
  std::function<void()> handler_;
  int inotify_fd_ = -1;
  unsigned source_id_ = 0;
  std::map<DeviceProperty, int> watches_;  // property -> watch descriptor
  std::map<int, DeviceProperty> by_descriptor_;
  // The nodes some process held at the last listing of the video devices; the running reads answer from it.
  std::optional<std::set<std::string>> held_;
  // No camera node was opened or closed since `held_` was scanned (as far as the watches tell).
  bool held_fresh_ = false;
};

// The node names (videoN) that some process of `proc` holds open under `dev`; absent when `proc` cannot be read.
std::optional<std::set<std::string>> held_video_nodes(const std::filesystem::path& proc,
                                                      const std::filesystem::path& dev);
// A capture stream's status text to 1 (recording) or 0.
std::uint32_t capture_status_running(std::string_view status_text);

}  // namespace tesmo::linux_platform
