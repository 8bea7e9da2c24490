#include "linux/procfs_device_use.hpp"

#include <glib-unix.h>
#include <glib.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace tesmo::linux_platform {

namespace fs = std::filesystem;
using Kind = DeviceProperty::Kind;

namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool has_numbered_name(std::string_view name, std::string_view prefix, std::string_view suffix = {}) {
  if (name.size() <= prefix.size() + suffix.size() || !name.starts_with(prefix) || !name.ends_with(suffix)) {
    return false;
  }
  return all_digits(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
}

std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text;
  char buffer[4096];
  in.read(buffer, sizeof buffer);
  text.assign(buffer, static_cast<std::size_t>(in.gcount()));
  if (in.bad()) return std::nullopt;
  return text;
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// Names under `dir` in sorted order; absent when the folder exists but cannot be read, empty when it is absent.
std::optional<std::vector<std::string>> list_names(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
      return std::vector<std::string>{};
    }
    return std::nullopt;
  }
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool capture_node(const fs::path& sys_node, const fs::path& udev_data) {
  if (auto dev = read_small_file(sys_node / "dev")) {
    if (auto data = read_small_file(udev_data / ("c" + trimmed(*dev)))) {
      std::istringstream lines(*data);
      for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("E:ID_V4L_CAPABILITIES=")) return line.find(":capture:") != std::string::npos;
      }
      return false;
    }
  }
  auto index = read_small_file(sys_node / "index");
  return !index || trimmed(*index) == "0";
}

// 3 when one node passes the access check, 2 when nodes exist and all are refused, else 4.
std::int64_t node_access(const std::vector<fs::path>& nodes) {
  bool refused = false;
  for (const fs::path& node : nodes) {
    if (::access(node.c_str(), R_OK | W_OK) == 0) return 3;
    if (errno == EACCES || errno == EPERM) refused = true;
  }
  return refused ? 2 : 4;
}

}  // namespace

std::optional<std::set<std::string>> held_video_nodes(const fs::path& proc, const fs::path& dev) {
  auto pids = list_names(proc);
  if (!pids || (pids->empty() && !fs::is_directory(proc))) return std::nullopt;
  std::set<std::string> held;
  for (const std::string& pid : *pids) {
    if (!all_digits(pid)) continue;
    std::error_code ec;
    // Processes of other users and processes that end meanwhile are skipped.
    for (fs::directory_iterator it(proc / pid / "fd", ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code link_ec;
      fs::path target = fs::read_symlink(it->path(), link_ec);
      if (link_ec || target.parent_path() != dev) continue;
      std::string name = target.filename().string();
      if (has_numbered_name(name, "video")) held.insert(name);
    }
  }
  return held;
}

std::uint32_t capture_status_running(std::string_view status_text) {
  std::string_view first = status_text.substr(0, status_text.find('\n'));
  while (!first.empty() && (first.back() == ' ' || first.back() == '\r')) first.remove_suffix(1);
  return first == "state: RUNNING" ? 1 : 0;
}

ProcfsDeviceUse::ProcfsDeviceUse(DeviceRoots roots) : roots_(std::move(roots)) {
  inotify_fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_fd_ >= 0) {
    source_id_ = g_unix_fd_add(
        inotify_fd_, G_IO_IN,
        [](gint, GIOCondition, gpointer self) -> gboolean {
          static_cast<ProcfsDeviceUse*>(self)->drain_events();
          return G_SOURCE_CONTINUE;
        },
        this);
  }
}

ProcfsDeviceUse::~ProcfsDeviceUse() {
  if (source_id_ != 0) g_source_remove(source_id_);
  if (inotify_fd_ >= 0) ::close(inotify_fd_);
}

void ProcfsDeviceUse::set_change_handler(std::function<void()> handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

bool ProcfsDeviceUse::add_listener(const DeviceProperty& property) {
  std::lock_guard lock(mutex_);
  if (inotify_fd_ < 0) return false;
  if (watches_.contains(property)) return true;
  int wd = -1;
  switch (property.kind) {
    case Kind::camera_list:
      wd = ::inotify_add_watch(inotify_fd_, roots_.dev.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO);
      break;
    case Kind::camera_running:
      if (!has_numbered_name(property.object, "video")) return false;
      wd = ::inotify_add_watch(inotify_fd_, (roots_.dev / property.object).c_str(), IN_OPEN | IN_CLOSE);
      break;
    case Kind::microphone_list:
    case Kind::microphone_running:
      return false;  // /proc sends no notices
  }
  if (wd < 0) return false;
  watches_[property] = wd;
  by_descriptor_[wd] = property;
  // A node may have been opened between the last scan and this watch.
  if (property.kind == Kind::camera_running) held_fresh_ = false;
  return true;
}

void ProcfsDeviceUse::remove_listener(const DeviceProperty& property) {
  std::lock_guard lock(mutex_);
  auto it = watches_.find(property);
  if (it == watches_.end()) return;
  // The kernel drops the watch of a removed node by itself; that failure is of no interest.
  (void)::inotify_rm_watch(inotify_fd_, it->second);
  by_descriptor_.erase(it->second);
  watches_.erase(it);
}

void ProcfsDeviceUse::drain_events() {
  bool changed = false;
  std::function<void()> handler;
  {
    std::lock_guard lock(mutex_);
    if (inotify_fd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      ssize_t got = ::read(inotify_fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
        inotify_event event;
        std::memcpy(&event, buffer + at, sizeof event);
        std::string_view name;
        if (event.len > 0) name = std::string_view(buffer + at + sizeof(inotify_event)).substr(0, event.len);
        auto it = by_descriptor_.find(event.wd);
        if ((event.mask & IN_Q_OVERFLOW) != 0) {
          held_fresh_ = false;
          changed = true;
        } else if (it != by_descriptor_.end()) {
          // /dev changes all the time; only video nodes matter.
          if (it->second.kind != Kind::camera_list || name.starts_with("video")) changed = true;
          if (it->second.kind == Kind::camera_running) held_fresh_ = false;
        }
        at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
      }
    }
    if (changed) handler = handler_;
  }
  if (handler) handler();
}

std::optional<std::vector<VideoDevice>> ProcfsDeviceUse::video_devices() {
  const fs::path class_dir = roots_.sys / "class" / "video4linux";
  auto names = list_names(class_dir);
  if (!names) return std::nullopt;
  std::vector<VideoDevice> devices;
  for (const std::string& name : *names) {
    if (!has_numbered_name(name, "video")) continue;
    devices.push_back({name, capture_node(class_dir / name, roots_.udev_data)});
  }
  // One scan of the process table serves every device of this read, and later reads too while every camera
  // node is watched and none was opened or closed since.
  drain_events();
  {
    std::lock_guard lock(mutex_);
    const bool watched = std::all_of(devices.begin(), devices.end(), [&](const VideoDevice& d) {
      return !d.capture || watches_.contains({Kind::camera_running, d.id});
    });
    if (held_ && held_fresh_ && watched) return devices;
    held_fresh_ = true;  // an event during the scan below clears it again
  }
  auto held = devices.empty() ? std::optional<std::set<std::string>>(std::set<std::string>{})
                              : held_video_nodes(roots_.proc, roots_.dev);
  std::lock_guard lock(mutex_);
  if (!held) held_fresh_ = false;
  held_ = std::move(held);
  return devices;
}

std::optional<std::uint32_t> ProcfsDeviceUse::video_running(const std::string& id) {
  std::optional<std::set<std::string>> held;
  {
    std::lock_guard lock(mutex_);
    held = held_;
  }
  if (!held) held = held_video_nodes(roots_.proc, roots_.dev);
  if (!held) return std::nullopt;
  return held->contains(id) ? 1u : 0u;
}

std::optional<std::uint32_t> ProcfsDeviceUse::video_output_streams(const std::string&) { return 0u; }

std::optional<std::vector<std::string>> ProcfsDeviceUse::capture_streams() {
  const fs::path asound = roots_.proc / "asound";
  auto cards = list_names(asound);
  if (!cards) return std::nullopt;
  std::vector<std::string> streams;
  for (const std::string& card : *cards) {
    // The card's id names are links to the numbered folders; only those are read.
    if (!has_numbered_name(card, "card") || fs::is_symlink(asound / card)) continue;
    auto pcms = list_names(asound / card);
    if (!pcms) continue;
    for (const std::string& pcm : *pcms) {
      if (!has_numbered_name(pcm, "pcm", "c")) continue;
      auto subs = list_names(asound / card / pcm);
      if (!subs) continue;
      for (const std::string& sub : *subs) {
        if (!has_numbered_name(sub, "sub")) continue;
        std::error_code ec;
        if (fs::exists(asound / card / pcm / sub / "status", ec)) streams.push_back(card + "/" + pcm + "/" + sub);
      }
    }
  }
  return streams;
}

std::optional<std::uint32_t> ProcfsDeviceUse::capture_running(const std::string& id) {
  if (id.find("..") != std::string::npos) return std::nullopt;
  auto text = read_small_file(roots_.proc / "asound" / id / "status");
  if (!text) return std::nullopt;
  return capture_status_running(*text);
}

CaptureAuthorizations ProcfsDeviceUse::authorizations() {
  std::vector<fs::path> video;
  if (auto names = list_names(roots_.dev)) {
    for (const std::string& name : *names) {
      if (has_numbered_name(name, "video")) video.push_back(roots_.dev / name);
    }
  }
  std::vector<fs::path> audio;
  if (auto names = list_names(roots_.dev / "snd")) {
    for (const std::string& name : *names) {
      // pcmC<card>D<device>c: a capture node.
      if (name.starts_with("pcmC") && name.ends_with("c") && name.find('D') != std::string::npos) {
        audio.push_back(roots_.dev / "snd" / name);
      }
    }
  }
  return {node_access(video), node_access(audio)};
}

}  // namespace tesmo::linux_platform
