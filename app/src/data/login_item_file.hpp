#pragma once
// Starting at login as a file whose existence is the switch: the XDG autostart desktop entry on a Linux desktop.
// Enabled = an entry exists at the path; enabling writes the current executable's path into it (and every start
// rewrites an existing one, so a moved program keeps starting); disabling removes it. Error codes (the names the
// login-item commands have always answered): "home_unavailable", "launch_agent_directory_failed",
// "executable_path_unavailable", "launch_agent_write_failed", "launch_agent_remove_failed".

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "ports/environment.hpp"
#include "ports/login_item.hpp"

namespace tesmo {

// Where a form puts its file and what it writes there.
struct LoginItemForm {
  // The file's path; "home_unavailable" when the environment does not locate it.
  std::expected<std::filesystem::path, std::string> (*path)(const Environment& environment, std::string_view bundle_id);
  // The whole file for the executable (already valid UTF-8).
  std::string (*content)(std::string_view bundle_id, std::string_view executable);
};

// Linux: "$XDG_CONFIG_HOME/autostart/<bundle id>.desktop" ($XDG_CONFIG_HOME when absolute, else $HOME/.config).
std::expected<std::filesystem::path, std::string> autostart_entry_path(const Environment& environment,
                                                                       std::string_view bundle_id);
// The desktop entry that starts the executable; its Exec line quotes the path by the desktop-entry rules.
std::string autostart_desktop_entry(std::string_view bundle_id, std::string_view executable);
// One Exec argument: double-quoted, with '"', '`', '$' and '\' escaped inside the quotes and '%' doubled, then
// the value escapes of the file format applied ('\' doubled; line feed, tab and carriage return as \n, \t, \r).
std::string desktop_exec_argument(std::string_view argument);
LoginItemForm xdg_autostart_form();

// The login item of a form: the file is written through a temporary file and a rename, so an interrupted write
// never leaves a truncated file that would count as enabled. Modes are the defaults under the umask.
class FileLoginItem final : public LoginItem {
 public:
  FileLoginItem(LoginItemForm form, const Environment& environment, std::string bundle_id);
  bool enabled() const override;
  std::expected<void, std::string> set_enabled(bool enabled) override;

 private:
  LoginItemForm form_;
  const Environment& environment_;
  std::string bundle_id_;
};

}  // namespace tesmo
