#pragma once
// Whether some program on the machine uses a camera or a microphone, read from the system without ever opening
// a capture. The monitor asks in small steps (which devices exist, whether one is running) and subscribes to
// change notices per property, so its own rules decide how often the system is asked.
//
// Every call may come from any thread, but the monitor makes them one at a time. The change handler may run on
// any thread the platform chooses; it must only set a flag.

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tesmo {

// One thing the monitor reads or listens to. `object` names the device or stream ("" for the two lists).
struct DeviceProperty {
  enum class Kind : std::uint8_t {
    camera_list,        // the video devices of the machine
    camera_running,     // one video device is held by some program
    microphone_list,    // the audio capture streams of the machine
    microphone_running  // one capture stream is running
  };
  Kind kind = Kind::camera_list;
  std::string object;
  auto operator<=>(const DeviceProperty&) const = default;
};

struct VideoDevice {
  std::string id;
  // False for a node that cannot capture (a metadata or output node): it is not a camera.
  bool capture = false;
};

// This program's permission to capture, as the system's status numbers: 0 not determined, 1 restricted,
// 2 denied, 3 authorized; anything from 4 up is unknown.
struct CaptureAuthorizations {
  std::int64_t video = 4;
  std::int64_t audio = 4;
};

class DeviceUse {
 public:
  virtual ~DeviceUse() = default;

  // The handler every registered listener calls when its property may have changed. Set once, before the
  // first listener is added.
  virtual void set_change_handler(std::function<void()> handler) = 0;
  // Subscribes to changes of one property; false when the system cannot notify about it.
  virtual bool add_listener(const DeviceProperty& property) = 0;
  // Ends one subscription; an unknown property is ignored.
  virtual void remove_listener(const DeviceProperty& property) = 0;

  // The video devices; absent when the list cannot be read.
  virtual std::optional<std::vector<VideoDevice>> video_devices() = 0;
  // 1 when some program holds the device, 0 when none does, another value when the system says something
  // else; absent when it cannot be read.
  virtual std::optional<std::uint32_t> video_running(const std::string& id) = 0;
  // How many output streams a running video device has; absent when that cannot be read.
  virtual std::optional<std::uint32_t> video_output_streams(const std::string& id) = 0;

  // The audio capture streams; absent when the list cannot be read.
  virtual std::optional<std::vector<std::string>> capture_streams() = 0;
  // 1 while the stream records, 0 while it does not, another value when the system says something else;
  // absent when it cannot be read.
  virtual std::optional<std::uint32_t> capture_running(const std::string& id) = 0;

  virtual CaptureAuthorizations authorizations() = 0;
};

}  // namespace tesmo
