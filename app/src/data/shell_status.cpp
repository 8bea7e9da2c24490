#include "data/shell_status.hpp"

#include <sys/stat.h>

#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "data/product_readiness.hpp"
#include "json/text.hpp"

namespace tesmo {

std::uint64_t db_total_size_bytes(const std::filesystem::path& db_path) {
  std::uint64_t total = 0;
  for (const char* suffix : {"", "-wal"}) {
    struct stat st {};
    std::string path = db_path.string() + suffix;
    if (::stat(path.c_str(), &st) != 0) continue;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    total = size > UINT64_MAX - total ? UINT64_MAX : total + size;
  }
  return total;
}

std::expected<ShellStatus, std::string> build_shell_status(const AppCore& core, tesmo_core::store::Store& store) {
  auto status = store.status();
  if (!status) return std::unexpected(map_core_err(status.error()));
  ShellStatus s;
  s.platform = std::string(kShellPlatform);
  s.schema_version = status->schema_version;
  s.report_time_zone = status->report_zone;
  s.db_path = lossy_utf8(core.db_path.string());
  s.db_size_bytes = db_total_size_bytes(core.db_path);
  s.last_error = core.open_error_code;
  return s;
}

ProductReadinessDto product_readiness_from_store(tesmo_core::store::Store& store, bool launch_at_login) {
  return product_readiness_from_metadata(
      [&store](std::string_view key) -> std::optional<std::string> {
        auto value = store.get_metadata(key);
        if (!value) return std::nullopt;
        return *value;
      },
      launch_at_login);
}

void register_shell_status_commands(CommandRegistry& registry) {
  registry.add("shell_status", [](CommandContext& ctx) -> CommandResult {
    auto opened = open_core(ctx);
    if (!opened) return std::unexpected(opened.error());
    auto status = build_shell_status(*opened->core, opened->store);
    if (!status) return std::unexpected(status.error());
    nlohmann::ordered_json json = *status;
    return json;
  });
}

}  // namespace tesmo
