#include "data/third_party_notices.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "json/safe_export.hpp"
#include "json/text.hpp"
#include "manifest/manifest.hpp"

namespace tesmo {

namespace fs = std::filesystem;

namespace {

using Fail = std::unexpected<std::string>;

// Creates or replaces the file with the whole text (default modes under the umask).
bool write_whole(const fs::path& path, std::string_view text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = safe_export::write_all(fd, text).has_value();
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

nlohmann::ordered_json components_json() {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const notices::NoticeComponent& c : notices::components()) {
    nlohmann::ordered_json row = nlohmann::ordered_json::object();
    row["name"] = lossy_utf8(c.name);
    row["version"] = lossy_utf8(c.version);
    row["sourceKind"] = c.ecosystem == "npm" ? "web" : "native";
    row["license"] = lossy_utf8(c.license);
    row["repository"] = lossy_utf8(c.source);
    row["licenseFile"] = c.text_index >= 0;
    rows.push_back(std::move(row));
  }
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["generatedOn"] = std::string(notices::generated_on());
  json["appVersion"] = std::string(manifest::identity().version);
  json["components"] = std::move(rows);
  return json;
}

std::expected<fs::path, std::string> application_data_folder(const Environment& environment) {
  fs::path base;
  if (auto xdg = environment.get("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    base = *xdg;
  } else if (auto home = environment.get("HOME"); home && !home->empty()) {
    base = fs::path(*home) / ".local" / "share";
  } else {
    return Fail("data_directory_unavailable");
  }
  return base / std::string(manifest::identity().identifier);
}

void register_notices_commands(CommandRegistry& registry) {
  registry.add_without_arguments("open_third_party_licenses", [](CommandContext& ctx) -> CommandResult {
    auto folder = application_data_folder(ctx.platform.environment);
    if (!folder) return std::unexpected(folder.error());
    std::error_code ec;
    fs::create_directories(*folder, ec);
    if (ec) return Fail("data_directory_unavailable");
    // Rewritten on every call: the file is the program's copy, not the person's.
    const fs::path path = *folder / std::string(kNoticesFileName);
    if (!write_whole(path, notices::markdown())) return Fail("notices_write_failed");
    if (!ctx.platform.file_opener.open_file(path.string())) return Fail("notices_open_failed");
    return lossy_utf8(path.native());
  });
  registry.add_without_arguments("get_third_party_components", [](CommandContext&) -> CommandResult {
    return components_json();
  });
}

}  // namespace tesmo
