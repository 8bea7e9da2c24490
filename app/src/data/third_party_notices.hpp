#pragma once
// The open-source notices: the table of every component Tesmo ships (generated at build time from the web
// bundle's lock file and installed packages and from the Debian packages of the native libraries), the Markdown
// file made of it, and the command that writes that file into the application data folder and opens it.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "ports/environment.hpp"
#include "runtime/dispatch.hpp"

namespace tesmo {

namespace notices {

struct NoticeComponent {
  std::string_view name;
  std::string_view version;
  std::string_view license;    // the licence identifier or expression ("NOASSERTION" when none is recorded)
  std::string_view ecosystem;  // "npm" (the web interface) or "debian" (native libraries)
  std::string_view source;     // the upstream address
  int text_index;              // into license_texts(); -1 when the component ships no licence file
};

// Generated (generate_notices).
std::span<const NoticeComponent> components();
std::span<const std::string_view> license_texts();
std::string_view markdown();

}  // namespace notices

inline constexpr std::string_view kNoticesFileName = "Tesmo Third-Party Notices.md";

// The application data folder for the bundle identifier ($XDG_DATA_HOME when absolute, else $HOME/.local/share,
// joined with the identifier). "TESMO_DATA_DIR" moves the database, not this folder. "data_directory_unavailable"
// when neither variable locates it.
std::expected<std::filesystem::path, std::string> application_data_folder(const Environment& environment);

// open_third_party_licenses. It takes no lock and touches no database.
void register_notices_commands(CommandRegistry& registry);

}  // namespace tesmo
