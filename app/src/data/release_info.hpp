#pragma once
// Which build is running and how it is signed, for the About page. The signature is read fresh on every call
// by running the code-signing tool on the program's own executable; where the tool does not exist the build
// reports itself unsigned.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ports/environment.hpp"
#include "ports/process_runner.hpp"
#include "runtime/dispatch.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

// The one version the store opens and writes; readiness and release facts report it as the store does.
using tesmo_core::store::kSchemaVersion;
inline constexpr std::string_view kCodesignTool = "/usr/bin/codesign";

struct SignatureInfo {
  bool is_signed = false;
  std::string kind = "unsigned";  // "unsigned", "adhoc", "development", "developer-id", "certificate"
  std::optional<std::string> team_id;
  std::optional<std::string> authority;
  friend bool operator==(const SignatureInfo&, const SignatureInfo&) = default;
};

struct ReleaseInfoDto {
  std::string app_version;
  std::string build_commit;
  std::int64_t schema_version = 0;
  std::string build_profile;
  std::string build_channel;
  SignatureInfo signature;
  std::string update_feed;
};

// JSON forms, keys in declaration order (found by nlohmann through ADL: `ordered_json j = info;`).
void to_json(nlohmann::ordered_json& out, const SignatureInfo& info);
void to_json(nlohmann::ordered_json& out, const ReleaseInfoDto& info);

// Reads the signature from the tool's joined output (standard output, a line end, standard error).
SignatureInfo parse_signature_output(std::string_view text);

// The 12-digit revision fixed when the program was built.
std::string_view build_commit();

// The release information; never fails.
ReleaseInfoDto release_info(const Environment& environment, ProcessRunner& processes);

// Registers get_release_info.
void register_release_commands(CommandRegistry& registry);

}  // namespace tesmo
