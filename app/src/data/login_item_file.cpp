#include "data/login_item_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "json/safe_export.hpp"
#include "json/text.hpp"

namespace tesmo {

namespace fs = std::filesystem;

namespace {

using Fail = std::unexpected<std::string>;

// Writes the text to a new file beside the path, then moves it into place.
bool replace_file(const fs::path& path, const std::string& text) {
  fs::path temp = path;
  temp += ".tmp";
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = safe_export::write_all(fd, text).has_value();
  if (ok && ::fsync(fd) != 0) ok = false;
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

}  // namespace

std::expected<fs::path, std::string> autostart_entry_path(const Environment& environment, std::string_view bundle_id) {
  fs::path base;
  if (auto config = environment.get("XDG_CONFIG_HOME"); config && fs::path(*config).is_absolute()) {
    base = *config;
  } else if (auto home = environment.get("HOME"); home && !home->empty()) {
    base = fs::path(*home) / ".config";
  } else {
    return Fail("home_unavailable");
  }
  return base / "autostart" / (std::string(bundle_id) + ".desktop");
}

std::string desktop_exec_argument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : lossy_utf8(argument)) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
    if (c == '%') quoted.push_back('%');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  // The value escapes of the file come on top of the quoting rule.
  std::string value;
  for (char c : quoted) {
    switch (c) {
      case '\\': value += "\\\\"; break;
      case '\n': value += "\\n"; break;
      case '\t': value += "\\t"; break;
      case '\r': value += "\\r"; break;
      default: value.push_back(c);
    }
  }
  return value;
}

std::string autostart_desktop_entry(std::string_view, std::string_view executable) {
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tesmo\n"
         "Exec=" + desktop_exec_argument(executable) + "\n"
         "Terminal=false\n"
         "NoDisplay=true\n";
}

LoginItemForm xdg_autostart_form() { return LoginItemForm{autostart_entry_path, autostart_desktop_entry}; }

FileLoginItem::FileLoginItem(LoginItemForm form, const Environment& environment, std::string bundle_id)
    : form_(form), environment_(environment), bundle_id_(std::move(bundle_id)) {}

bool FileLoginItem::enabled() const {
  auto path = form_.path(environment_, bundle_id_);
  struct stat st {};
  return path && ::lstat(path->c_str(), &st) == 0;
}

std::expected<void, std::string> FileLoginItem::set_enabled(bool enabled) {
  auto path = form_.path(environment_, bundle_id_);
  if (!path) return Fail(path.error());
  if (!enabled) {
    struct stat st {};
    if (::lstat(path->c_str(), &st) != 0) return {};
    if (::unlink(path->c_str()) != 0) return Fail("launch_agent_remove_failed");
    return {};
  }
  if (path->has_parent_path()) {
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return Fail("launch_agent_directory_failed");
  }
  auto executable = environment_.executable_path();
  if (!executable) return Fail("executable_path_unavailable");
  if (!replace_file(*path, form_.content(bundle_id_, *executable))) return Fail("launch_agent_write_failed");
  return {};
}

}  // namespace tesmo
