#include "data/release_info.hpp"

#include <algorithm>

#include "json/text.hpp"
#include "manifest/manifest.hpp"

#ifndef TESMO_BUILD_COMMIT
#define TESMO_BUILD_COMMIT "000000000000"
#endif

namespace tesmo {

void to_json(nlohmann::ordered_json& j, const SignatureInfo& info) {
  j = nlohmann::ordered_json::object();
  j["signed"] = info.is_signed;
  j["kind"] = info.kind;
  j["teamId"] = info.team_id ? nlohmann::ordered_json(*info.team_id) : nlohmann::ordered_json(nullptr);
  j["authority"] = info.authority ? nlohmann::ordered_json(*info.authority) : nlohmann::ordered_json(nullptr);
}

void to_json(nlohmann::ordered_json& j, const ReleaseInfoDto& info) {
  j = nlohmann::ordered_json::object();
  j["appVersion"] = info.app_version;
  j["buildCommit"] = info.build_commit;
  j["schemaVersion"] = info.schema_version;
  j["buildProfile"] = info.build_profile;
  j["buildChannel"] = info.build_channel;
  j["signature"] = info.signature;
  j["updateFeed"] = info.update_feed;
}

SignatureInfo parse_signature_output(std::string_view text) {
  std::optional<std::string> authority;
  std::optional<std::string> team_id;
  bool adhoc = false;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? text.size() - start : end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = trim_unicode_space(line);
    if (line.size() >= 10) {
      if (line.starts_with("Authority=")) {
        if (!authority) authority = std::string(line.substr(10));
      } else if (line.starts_with("TeamIdentifier=")) {
        std::string_view rest = line.substr(15);
        if (!rest.empty() && rest != "not set") team_id = std::string(rest);
      } else if (line.starts_with("Signature=")) {
        adhoc = ascii_lower(line.substr(10)) == "adhoc";
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  SignatureInfo info;
  if (!authority) {
    info.kind = adhoc ? "adhoc" : "unsigned";
  } else if (authority->starts_with("Developer ID Application")) {
    info.kind = "developer-id";
  } else if (authority->starts_with("Apple Development")) {
    info.kind = "development";
  } else {
    info.kind = "certificate";
  }
  info.is_signed = authority.has_value() || adhoc;
  info.team_id = std::move(team_id);
  info.authority = std::move(authority);
  return info;
}

std::string_view build_commit() { return TESMO_BUILD_COMMIT; }

namespace {
SignatureInfo read_signature(const Environment& environment, ProcessRunner& processes) {
  auto exe = environment.executable_path();
  if (!exe) return {};
  auto out = processes.run(std::string(kCodesignTool), {"-dv", "--verbose=4", *exe});
  if (!out) return {};
  std::string joined = lossy_utf8(out->standard_output) + "\n" + lossy_utf8(out->standard_error);
  return parse_signature_output(joined);
}
}  // namespace

ReleaseInfoDto release_info(const Environment& environment, ProcessRunner& processes) {
  ReleaseInfoDto info;
  info.app_version = std::string(manifest::identity().version);
  info.build_commit = std::string(build_commit());
  info.schema_version = kSchemaVersion;
  info.build_profile = "release";
  info.build_channel = "local-candidate";
  info.signature = read_signature(environment, processes);
  info.update_feed = "none";
  return info;
}

void register_release_commands(CommandRegistry& registry) {
  // Takes no arguments and no lock; the body only needs the ports.
  registry.add_without_arguments("get_release_info", [](CommandContext& ctx) -> CommandResult {
    nlohmann::ordered_json json = release_info(ctx.platform.environment, ctx.platform.processes);
    return json;
  });
}

}  // namespace tesmo
