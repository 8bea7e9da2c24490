#pragma once
// Scheduling a restore: the database cannot be replaced while it is open, so schedule_data_restore checks the
// backup, takes a safety copy of the current database and leaves "restore-pending.json" beside it; the next start
// applies it (pending_restore.hpp) before the store opens.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/app_core.hpp"
#include "runtime/dispatch.hpp"

namespace tesmo {

// The content of "restore-pending.json".
struct PendingRestore {
  std::string backup_path;                      // the backups folder's text joined with the name, not resolved
  std::optional<std::string> safety_backup_path;  // always written by this program
  std::int64_t requested_at = 0;                // UTC seconds; the applying side does not read it
};

// The reply of schedule_data_restore.
struct ScheduledRestoreDto {
  std::string backup_path;
  std::string safety_backup_path;
  bool restart_required = true;
};

void to_json(nlohmann::ordered_json& out, const ScheduledRestoreDto& dto);

// The request's bytes: pretty-printed with two spaces, keys in their fixed order, no trailing newline.
std::string pending_restore_text(const PendingRestore& request);

// Writes the request for the database AppCore holds: a new owner-only temporary file, synced, then renamed over
// "restore-pending.json", so a reader sees the old request or the new one, never part of one.
// "restore_request_failed" when it cannot be written, synced or moved into place.
std::expected<void, std::string> write_pending_restore(const AppCore& core, const PendingRestore& request);

void register_scheduled_restore_command(CommandRegistry& registry);

}  // namespace tesmo
