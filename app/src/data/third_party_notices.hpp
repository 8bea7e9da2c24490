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

#include <nlohmann/json.hpp>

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
// The day the table was made, YYYY-MM-DD (UTC, or SOURCE_DATE_EPOCH's day).
std::string_view generated_on();

}  // namespace notices

inline constexpr std::string_view kNoticesFileName = "Tesmo Third-Party Notices.md";

// The application data folder for the bundle identifier ($XDG_DATA_HOME when absolute, else $HOME/.local/share,
// joined with the identifier). "TESMO_DATA_DIR" moves the database, not this folder. "data_directory_unavailable"
// when neither variable locates it.
std::expected<std::filesystem::path, std::string> application_data_folder(const Environment& environment);

// The table as get_third_party_components answers it: {generatedOn, appVersion, components: [{name, version,
// sourceKind ("web" or "native"), license, repository, licenseFile}]}.
nlohmann::ordered_json components_json();

// open_third_party_licenses, and get_third_party_components: the table for the About page (the web bundle is
// built before the native libraries it ships with are known, so the page reads the table from here). Neither
// takes a lock or touches the database.
void register_notices_commands(CommandRegistry& registry);

}  // namespace tesmo
