#pragma once
// Where the data lives and the backups beside it: the storage record of the settings page, the backups folder
// and the operations that every command taking a backup shares (the folder made private, the listing).
//
// Backups are whole database files in "<data folder>/backups", named "<prefix>-<UTC seconds>-<uuid>.sqlite3"
// (unique_backup_path). The folder is 0700 after every command that writes into it; each file is 0600.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/footprint_dtos.hpp"
#include "runtime/app_core.hpp"
#include "runtime/dispatch.hpp"

namespace tesmo {

// The record the storage page shows; the reply of get_data_storage, create_data_backup and delete_data_backup.
struct DataStorageDto {
  std::string db_path;
  std::string data_dir;
  std::string backups_dir;
  std::uint64_t db_size_bytes = 0;
  std::vector<DataBackupDto> backups;  // newest first

  bool operator==(const DataStorageDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const DataStorageDto& storage);

inline constexpr std::string_view kUserBackupPrefix = "tesmo-backup";
inline constexpr std::string_view kPrePurgePrefix = "tesmo-pre-purge";
inline constexpr std::string_view kPreRestorePrefix = "tesmo-pre-restore";
inline constexpr std::string_view kBackupsFolderName = "backups";

// The folder of the database file; "." when its path has no parent.
std::filesystem::path data_directory(const std::filesystem::path& db_path);
// The data folder joined with "backups". Path arithmetic only.
std::filesystem::path backup_directory(const AppCore& core);

// Creates the folder with its missing parents, then sets its own mode to 0700 (also when it existed);
// "backup_directory_failed" when either step fails.
std::expected<void, std::string> ensure_private_directory(const std::filesystem::path& folder);

// A bare backup file name: not empty, no folder separator, no NUL, valid UTF-8, at least 8 bytes, ending in
// ".sqlite3". A NUL would cut the name short at the first system call and point it at another file.
bool is_valid_backup_name(std::string_view name);

// The "*.sqlite3" entries of the folder, each inspected as a backup, newest first (stable for equal times).
// An unreadable folder lists nothing; an unreadable entry is skipped. Never fails.
std::vector<DataBackupDto> list_backups(const std::filesystem::path& folder);

// Inspects the folder's "*.sqlite3" entries that no earlier inspection vouches for and keeps the verdicts for
// the next listing, which still compares each file's identity (device, inode, size, change and modification
// times, its "-wal") and inspects again whatever changed since. Needs no lock: a listing of large backups can
// take this long step before it locks AppCore. Never fails.
void inspect_backups_ahead(const std::filesystem::path& folder);

// The storage record of the database that AppCore holds; the caller holds the AppCore lock. Never fails.
DataStorageDto data_storage_dto(const AppCore& core);

// get_data_storage, create_data_backup, delete_data_backup, schedule_data_restore, purge_historical_data and
// run_storage_maintenance.
void register_data_storage_commands(CommandRegistry& registry);

}  // namespace tesmo
