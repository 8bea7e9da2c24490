#include "data/scheduled_restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "data/data_storage.hpp"
#include "data/pending_restore.hpp"
#include "json/safe_export.hpp"
#include "json/text.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"

namespace tesmo {

namespace fs = std::filesystem;

namespace {

using Fail = std::unexpected<std::string>;

void fsync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

CommandResult schedule_data_restore(CommandContext& ctx) {
  auto name = ctx.args.required_string("name");
  if (!name) return std::unexpected(name.error());
  if (!is_valid_backup_name(*name)) return Fail("invalid:backup name");
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  const std::int64_t now = opened->now.seconds();
  const fs::path folder = backup_directory(*opened->core);
  if (auto made = ensure_private_directory(folder); !made) return std::unexpected(made.error());

  const fs::path backup = folder / *name;
  struct stat st {};
  if (::stat(backup.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return Fail("backup_not_found");
  // The applying side restores only a file that resolves inside the backups folder; a link leading elsewhere
  // would be accepted here and refused at every start, so it is refused now, by the same whole-component test.
  {
    std::error_code ec;
    const fs::path resolved = fs::canonical(backup, ec);
    if (ec) return Fail("backup_not_found");
    const fs::path resolved_folder = fs::canonical(folder, ec);
    if (ec || !path_inside(resolved, resolved_folder)) return Fail("restore_backup_outside_managed_directory");
  }
  auto inspected = tesmo_core::store::Store::inspect_backup(backup);
  if (!inspected) return std::unexpected(map_core_err(inspected.error()));
  if (inspected->first != kAppReportZone) return Fail("report_zone_mismatch");

  const fs::path safety = unique_backup_path(folder, kPreRestorePrefix, now);
  // A complete copy: unlike a backup the person makes, the clipboard history stays in it.
  if (auto copied = opened->store.backup_to(safety); !copied) return std::unexpected(map_core_err(copied.error()));

  PendingRestore request{lossy_utf8(backup.native()), lossy_utf8(safety.native()), now};
  if (auto written = write_pending_restore(*opened->core, request); !written) return std::unexpected(written.error());
  opened->core.unlock();
  nlohmann::ordered_json json = ScheduledRestoreDto{request.backup_path, *request.safety_backup_path, true};
  return json;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ScheduledRestoreDto& dto) {
  out = nlohmann::ordered_json::object();
  out["backupPath"] = dto.backup_path;
  out["safetyBackupPath"] = dto.safety_backup_path;
  out["restartRequired"] = dto.restart_required;
}

std::string pending_restore_text(const PendingRestore& request) {
  nlohmann::ordered_json json = nlohmann::ordered_json::object();
  json["backupPath"] = request.backup_path;
  json["safetyBackupPath"] =
      request.safety_backup_path ? nlohmann::ordered_json(*request.safety_backup_path) : nlohmann::ordered_json();
  json["requestedAt"] = request.requested_at;
  return json.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::expected<void, std::string> write_pending_restore(const AppCore& core, const PendingRestore& request) {
  const fs::path folder = data_directory(core.db_path);
  const fs::path target = folder / kPendingRestoreName;
  fs::path temp = target;
  temp += ".tmp";
  ::unlink(temp.c_str());  // a leftover of an earlier failure; usually there is none
  const std::string text = pending_restore_text(request);
  if (!safe_export::write_new(temp, text)) return Fail("restore_request_failed");
  if (::rename(temp.c_str(), target.c_str()) != 0) return Fail("restore_request_failed");
  fsync_folder(folder);  // the new name on the disk too; the request counts as written either way
  return {};
}

void register_scheduled_restore_command(CommandRegistry& registry) {
  registry.add("schedule_data_restore", schedule_data_restore);
}

}  // namespace tesmo
