// The Linux camera and microphone probes against fixture trees of /proc, /sys, /dev and udev's data, and the
// inotify notices on a fixture /dev.
#include "linux/procfs_device_use.hpp"

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "tesmo_test/temp_dir.hpp"

namespace tesmo::linux_platform {
namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

struct Tree {
  tesmo_test::TempDir dir;
  DeviceRoots roots{dir.path() / "proc", dir.path() / "sys", dir.path() / "dev", dir.path() / "udev"};

  Tree() {
    fs::create_directories(roots.proc);
    fs::create_directories(roots.dev);
  }
  void video(const std::string& name, const std::string& dev, const std::string& index,
             std::optional<std::string> capabilities) {
    const fs::path node = roots.sys / "class" / "video4linux" / name;
    write(node / "dev", dev + "\n");
    write(node / "index", index + "\n");
    if (capabilities) write(roots.udev_data / ("c" + dev), "S:v4l/by-id/x\nE:ID_V4L_CAPABILITIES=" + *capabilities + "\n");
    write(roots.dev / name, "");
  }
  void fd(const std::string& pid, const std::string& fd, const fs::path& target) {
    fs::create_directories(roots.proc / pid / "fd");
    fs::create_symlink(target, roots.proc / pid / "fd" / fd);
  }
  void stream(const std::string& id, const std::string& status) { write(roots.proc / "asound" / id / "status", status); }
};

TEST(ProcfsDeviceUse, VideoNodesAreCamerasByUdevOrIndexAndHeldByDescriptors) {
  Tree t;
  t.video("video0", "81:0", "0", ":capture:");
  t.video("video1", "81:1", "1", ":");                // udev: metadata node
  t.video("video2", "81:2", "0", std::nullopt);       // no udev data: index 0
  t.video("video3", "81:3", "1", std::nullopt);       // no udev data: index 1
  write(t.roots.sys / "class" / "video4linux" / "v4l-subdev0" / "dev", "81:9\n");
  t.fd("100", "3", t.roots.dev / "video2");
  t.fd("100", "4", t.roots.dev / "null");
  t.fd("200", "7", "/elsewhere/video0");  // another folder's node
  t.fd("200", "8", "socket:[1234]");
  fs::create_directories(t.roots.proc / "self");  // not a process number

  ProcfsDeviceUse devices(t.roots);
  auto listed = devices.video_devices();
  ASSERT_TRUE(listed);
  std::vector<std::pair<std::string, bool>> got;
  for (const VideoDevice& d : *listed) got.emplace_back(d.id, d.capture);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, bool>>{
                     {"video0", true}, {"video1", false}, {"video2", true}, {"video3", false}}));
  EXPECT_EQ(devices.video_running("video0"), 0u);
  EXPECT_EQ(devices.video_running("video2"), 1u);
  EXPECT_EQ(devices.video_output_streams("video2"), 0u);
  EXPECT_EQ(held_video_nodes(t.roots.proc, t.roots.dev), (std::set<std::string>{"video2"}));
}

TEST(ProcfsDeviceUse, NoVideoClassIsAnEmptyListAndNoProcIsUnreadable) {
  Tree t;
  ProcfsDeviceUse devices(t.roots);
  auto listed = devices.video_devices();
  ASSERT_TRUE(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_FALSE(held_video_nodes(t.dir.path() / "no-proc", t.roots.dev));
}

TEST(ProcfsDeviceUse, CaptureStreamsAndTheirStatus) {
  Tree t;
  t.stream("card0/pcm0c/sub0", "state: RUNNING\nowner_pid   : 4242\n");
  t.stream("card0/pcm0c/sub1", "closed\n");
  t.stream("card0/pcm0p/sub0", "state: RUNNING\n");  // playback: not a capture stream
  t.stream("card1/pcm2c/sub0", "state: PREPARED\n");
  fs::create_directories(t.roots.proc / "asound" / "card1" / "pcm3c" / "sub0");  // no status file
  fs::create_directory_symlink(t.roots.proc / "asound" / "card0", t.roots.proc / "asound" / "PCH");
  fs::create_directory_symlink(t.roots.proc / "asound" / "card0", t.roots.proc / "asound" / "card7");

  ProcfsDeviceUse devices(t.roots);
  auto streams = devices.capture_streams();
  ASSERT_TRUE(streams);
  EXPECT_EQ(*streams, (std::vector<std::string>{"card0/pcm0c/sub0", "card0/pcm0c/sub1", "card1/pcm2c/sub0"}));
  EXPECT_EQ(devices.capture_running("card0/pcm0c/sub0"), 1u);
  EXPECT_EQ(devices.capture_running("card0/pcm0c/sub1"), 0u);
  EXPECT_EQ(devices.capture_running("card1/pcm2c/sub0"), 0u);
  EXPECT_EQ(devices.capture_running("card9/pcm0c/sub0"), std::nullopt);
  EXPECT_EQ(devices.capture_running("../card0/pcm0c/sub0"), std::nullopt);

  EXPECT_EQ(capture_status_running("state: RUNNING\r\n"), 1u);
  EXPECT_EQ(capture_status_running("state: RUNNINGX\n"), 0u);
  EXPECT_EQ(capture_status_running(""), 0u);

  Tree empty;
  auto none = ProcfsDeviceUse(empty.roots).capture_streams();
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(ProcfsDeviceUse, PermissionsFollowNodeAccess) {
  Tree t;
  EXPECT_EQ(ProcfsDeviceUse(t.roots).authorizations().video, 4);
  EXPECT_EQ(ProcfsDeviceUse(t.roots).authorizations().audio, 4);
  write(t.roots.dev / "video0", "");
  write(t.roots.dev / "snd" / "pcmC0D0p", "");  // playback only
  EXPECT_EQ(ProcfsDeviceUse(t.roots).authorizations().audio, 4);
  write(t.roots.dev / "snd" / "pcmC0D0c", "");
  EXPECT_EQ(ProcfsDeviceUse(t.roots).authorizations().video, 3);
  EXPECT_EQ(ProcfsDeviceUse(t.roots).authorizations().audio, 3);
  if (::geteuid() != 0) {  // the superuser passes every access check
    ::chmod((t.roots.dev / "video0").c_str(), 0);
    EXPECT_EQ(ProcfsDeviceUse(t.roots).authorizations().video, 2);
  }
}

TEST(ProcfsDeviceUse, InotifyTellsOfVideoNodesAndTheirUse) {
  Tree t;
  write(t.roots.dev / "video0", "");
  ProcfsDeviceUse devices(t.roots);
  int notices = 0;
  devices.set_change_handler([&] { ++notices; });
  EXPECT_TRUE(devices.add_listener({DeviceProperty::Kind::camera_list, {}}));
  EXPECT_TRUE(devices.add_listener({DeviceProperty::Kind::camera_running, "video0"}));
  EXPECT_FALSE(devices.add_listener({DeviceProperty::Kind::camera_running, "../video0"}));
  EXPECT_FALSE(devices.add_listener({DeviceProperty::Kind::microphone_list, {}}));
  EXPECT_FALSE(devices.add_listener({DeviceProperty::Kind::microphone_running, "card0/pcm0c/sub0"}));

  write(t.roots.dev / "tty5", "");  // not a video node
  devices.drain_events();
  EXPECT_EQ(notices, 0);

  { std::ifstream open_it(t.roots.dev / "video0"); }
  devices.drain_events();
  EXPECT_EQ(notices, 1);

  write(t.roots.dev / "video4", "");
  // The main context's watch delivers it too.
  for (int i = 0; i < 10 && notices < 2; ++i) g_main_context_iteration(nullptr, FALSE);
  EXPECT_EQ(notices, 2);

  devices.remove_listener({DeviceProperty::Kind::camera_running, "video0"});
  devices.remove_listener({DeviceProperty::Kind::camera_list, {}});
  { std::ifstream open_it(t.roots.dev / "video0"); }
  write(t.roots.dev / "video6", "");
  devices.drain_events();
  EXPECT_EQ(notices, 2);
}

TEST(ProcfsDeviceUse, TheProcessTableIsScannedAgainOnlyAfterAWatchedNodeWasUsed) {
  Tree t;
  t.video("video0", "81:0", "0", ":capture:");
  ProcfsDeviceUse devices(t.roots);
  devices.set_change_handler([] {});
  auto running = [&] {
    EXPECT_TRUE(devices.video_devices());
    return devices.video_running("video0");
  };
  EXPECT_EQ(running(), 0u);
  t.fd("100", "3", t.roots.dev / "video0");
  EXPECT_EQ(running(), 1u);  // not watched: every listing scans

  ASSERT_TRUE(devices.add_listener({DeviceProperty::Kind::camera_running, "video0"}));
  EXPECT_EQ(running(), 1u);  // the new watch asks for one more scan
  fs::remove(t.roots.proc / "100" / "fd" / "3");
  EXPECT_EQ(running(), 1u);  // a link gone without the node being closed is not noticed: the scan was kept
  { std::ifstream open_it(t.roots.dev / "video0"); }
  EXPECT_EQ(running(), 0u);  // opened and closed: scanned again
}

}  // namespace
}  // namespace tesmo::linux_platform
