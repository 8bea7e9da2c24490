#pragma once
// Applying a restore that the person scheduled: at start-up, after this process owns the data folder and before
// anything opens the database, "restore-pending.json" names a backup inside the backups folder; it replaces the
// database through a private temporary copy.
//
// The request is single-shot: it is consumed (deleted, folder flushed) after the copy is ready and before the
// database is replaced, so a request is never applied twice, even when the process dies half-way. A fresh safety
// copy of the current database is taken every time, so nothing written since the restore was scheduled is lost.
// The journal companions are removed only once the copy is complete, and any failure other than "missing" stops
// the restore before the database is touched. The temporary copy is removed on every failure.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "ports/clocks.hpp"

namespace tesmo {

inline constexpr const char* kPendingRestoreName = "restore-pending.json";

// Called between the steps with the step's name, for tests that stop a restore half-way.
using RestoreFailpoint = std::function<void(std::string_view step)>;

// Nothing when there was no request or the restore succeeded; otherwise the error code ("restore_request_invalid",
// "restore_backup_outside_managed_directory", ..., or a mapped core error).
std::expected<void, std::string> apply_pending_restore(const std::filesystem::path& database_path, Clocks& clocks,
                                                       const RestoreFailpoint& failpoint = {});

// "<folder>/<prefix>-<seconds>-<uuid v4>.sqlite3".
std::filesystem::path unique_backup_path(const std::filesystem::path& folder, std::string_view prefix,
                                         std::int64_t seconds);

// True when `path` lies inside `folder`, compared by whole path components (both canonical).
bool path_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace tesmo
