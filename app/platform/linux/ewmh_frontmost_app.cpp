#include "linux/ewmh_frontmost_app.hpp"

#include <unistd.h>

#include <gio/gdesktopappinfo.h>
#include <time.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <iterator>
#include <vector>

namespace tesmo::linux_platform {

namespace {

std::int64_t steady_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

std::uint32_t intern(xcb_connection_t* c, const char* name) {
  xcb_intern_atom_reply_t* reply =
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  if (reply == nullptr) return 0;
  std::uint32_t atom = reply->atom;
  std::free(reply);
  return atom;
}

// One property's bytes (at most 4 KiB); absent on any error, a missing property or another type.
std::optional<std::string> property(xcb_connection_t* c, std::uint32_t window, std::uint32_t atom, std::uint32_t type) {
  xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, window, atom, type, 0, 1024);
  xcb_generic_error_t* error = nullptr;
  xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, &error);
  std::free(error);
  if (reply == nullptr) return std::nullopt;
  std::optional<std::string> out;
  if (reply->type == type && reply->format != 0) {
    const int length = xcb_get_property_value_length(reply);
    out = std::string(static_cast<const char*>(xcb_get_property_value(reply)), static_cast<std::size_t>(length));
  }
  std::free(reply);
  return out;
}

std::optional<std::uint32_t> cardinal(const std::optional<std::string>& bytes) {
  if (!bytes || bytes->size() < 4) return std::nullopt;
  std::uint32_t value = 0;
  std::memcpy(&value, bytes->data(), 4);
  return value;
}

std::string strip_desktop_suffix(std::string id) {
  constexpr std::string_view suffix = ".desktop";
  if (id.size() > suffix.size() && id.ends_with(suffix)) id.resize(id.size() - suffix.size());
  return id;
}

std::optional<FrontmostApp> from_app_info(GAppInfo* info, const std::string& fallback_id) {
  if (info == nullptr) return std::nullopt;
  const char* id = g_app_info_get_id(info);
  const char* name = g_app_info_get_name(info);
  std::string app_id = id != nullptr ? strip_desktop_suffix(id) : fallback_id;
  if (app_id.empty() || name == nullptr || *name == '\0') return std::nullopt;
  return FrontmostApp{std::move(app_id), name};
}

// The desktop file a GIO launcher named in the process's environment (readable for our own user's processes).
std::optional<std::string> launched_desktop_file(const std::string& proc_root, std::uint32_t pid) {
  std::ifstream in(proc_root + "/" + std::to_string(pid) + "/environ", std::ios::binary);
  if (!in) return std::nullopt;
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  constexpr std::string_view key = "GIO_LAUNCHED_DESKTOP_FILE=";
  std::size_t at = 0;
  while (at < all.size()) {
    std::size_t end = all.find('\0', at);
    if (end == std::string::npos) end = all.size();
    std::string_view entry(all.data() + at, end - at);
    if (entry.starts_with(key)) return std::string(entry.substr(key.size()));
    at = end + 1;
  }
  return std::nullopt;
}

// The parent of `pid` from its stat line ("pid (comm) state ppid ..."; comm may hold spaces and parentheses, so
// the fields are read after its last ')'); 0 when it cannot be read.
std::uint32_t parent_of(const std::string& proc_root, std::uint32_t pid) {
  std::ifstream in(proc_root + "/" + std::to_string(pid) + "/stat", std::ios::binary);
  if (!in) return 0;
  std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0;
  std::istringstream fields(line.substr(close + 1));
  std::string state;
  long long parent = 0;
  if (!(fields >> state >> parent) || parent <= 0 || parent > 0xffffffffLL) return 0;
  return static_cast<std::uint32_t>(parent);
}

std::string ascii_lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

bool started_by(const std::string& proc_root, std::uint32_t pid, std::uint32_t ancestor) {
  // The web engine's helpers sit one or two levels below the program (a sandbox launcher may stand between);
  // a few steps are enough and keep a loop in a fixture tree from running on.
  for (int step = 0; step < 4 && pid > 1; ++step) {
    if (pid == ancestor) return true;
    pid = parent_of(proc_root, pid);
  }
  return pid == ancestor && ancestor != 0;
}

EwmhFrontmostApp::EwmhFrontmostApp(std::string display_name, std::string proc_root, std::optional<FrontmostApp> own)
    : display_name_(std::move(display_name)), proc_root_(std::move(proc_root)), own_(std::move(own)) {}

EwmhFrontmostApp::~EwmhFrontmostApp() {
  if (connection_ != nullptr) xcb_disconnect(connection_);
}

bool EwmhFrontmostApp::connect() {
  if (connection_ != nullptr && xcb_connection_has_error(connection_) == 0) return true;
  if (connection_ != nullptr) {
    xcb_disconnect(connection_);
    connection_ = nullptr;
    last_.reset();
  }
  // A display that is gone is tried again every ten seconds, not on every sample.
  const std::int64_t now = steady_ns();
  if (now < next_connect_ns_) return false;
  next_connect_ns_ = now + 10'000'000'000;
  int screen_number = 0;
  xcb_connection_t* c = xcb_connect(display_name_.empty() ? nullptr : display_name_.c_str(), &screen_number);
  if (c == nullptr || xcb_connection_has_error(c) != 0) {
    if (c != nullptr) xcb_disconnect(c);
    return false;
  }
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
  for (int i = 0; i < screen_number && it.rem > 0; ++i) xcb_screen_next(&it);
  if (it.rem == 0) {
    xcb_disconnect(c);
    return false;
  }
  connection_ = c;
  root_ = it.data->root;
  atom_active_ = intern(c, "_NET_ACTIVE_WINDOW");
  atom_pid_ = intern(c, "_NET_WM_PID");
  return atom_active_ != 0;
}

std::optional<FrontmostApp> EwmhFrontmostApp::frontmost() {
  std::lock_guard lock(mutex_);
  if (!connect()) return std::nullopt;
  auto active = cardinal(property(connection_, root_, atom_active_, XCB_ATOM_WINDOW));
  if (!active || *active == 0) return std::nullopt;
  // WM_CLASS is "instance\0class\0"; the window's title properties are never asked for.
  auto wm_class = property(connection_, *active, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
  std::string instance, klass;
  if (wm_class) {
    std::size_t split = wm_class->find('\0');
    instance = wm_class->substr(0, split);
    if (split != std::string::npos) {
      std::size_t end = wm_class->find('\0', split + 1);
      klass = wm_class->substr(split + 1, end == std::string::npos ? std::string::npos : end - split - 1);
    }
  }
  const std::uint32_t pid = atom_pid_ != 0 ? cardinal(property(connection_, *active, atom_pid_, XCB_ATOM_CARDINAL)).value_or(0) : 0;
  if (last_ && last_->window == *active && last_->pid == pid && last_->klass == klass) return last_->app;
  auto app = resolve(pid, instance, klass);
  last_ = Seen{*active, pid, klass, app};
  return app;
}

std::optional<FrontmostApp> EwmhFrontmostApp::resolve(std::uint32_t pid, const std::string& instance,
                                                      const std::string& klass) {
  // 0. One of our own windows, or one of the web engine processes the program started (their hidden leader
  // windows carry the engine's class, which must never be reported as another application).
  if (own_ && pid != 0 && started_by(proc_root_, pid, static_cast<std::uint32_t>(::getpid()))) return own_;
  // 1. The desktop file the launcher named.
  if (pid != 0) {
    if (auto file = launched_desktop_file(proc_root_, pid)) {
      if (GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(file->c_str())) {
        std::string base = file->substr(file->rfind('/') + 1);
        auto app = from_app_info(G_APP_INFO(info), strip_desktop_suffix(base));
        g_object_unref(info);
        if (app) return app;
      }
    }
  }
  // 2. An entry named after the class or the instance, as many applications install themselves.
  for (const std::string& candidate : {klass, ascii_lower(klass), instance}) {
    if (candidate.empty() || candidate.find('/') != std::string::npos) continue;
    if (GDesktopAppInfo* info = g_desktop_app_info_new((candidate + ".desktop").c_str())) {
      auto app = from_app_info(G_APP_INFO(info), candidate);
      g_object_unref(info);
      if (app) return app;
    }
  }
  // 3. An entry whose StartupWMClass names the class.
  if (!klass.empty()) {
    std::optional<FrontmostApp> found;
    GList* all = g_app_info_get_all();
    for (GList* item = all; item != nullptr && !found; item = item->next) {
      if (!G_IS_DESKTOP_APP_INFO(item->data)) continue;
      const char* wm = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(item->data));
      if (wm != nullptr && klass == wm) found = from_app_info(G_APP_INFO(item->data), klass);
    }
    g_list_free_full(all, g_object_unref);
    if (found) return found;
  }
  // 4. The window's class itself.
  if (!klass.empty()) return FrontmostApp{klass, klass};
  if (!instance.empty()) return FrontmostApp{instance, instance};
  return std::nullopt;
}

}  // namespace tesmo::linux_platform
