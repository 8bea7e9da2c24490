#pragma once
// Where and how the data is stored, for the settings page.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "data/footprint_dtos.hpp"
#include "runtime/app_core.hpp"
#include "runtime/dispatch.hpp"

namespace tesmo {

// Size of the database file plus its "-wal" file; a missing file counts 0; the sum saturates. The "-shm" file is
// the journal's shared-memory index, rebuilt from the other two, and holds none of the data.
std::uint64_t db_total_size_bytes(const std::filesystem::path& db_path);

// The status of the open store; the caller holds the AppCore lock. Only reads.
std::expected<ShellStatus, std::string> build_shell_status(const AppCore& core, tesmo_core::store::Store& store);

// The readiness snapshot read from the open store; the caller holds the AppCore lock. Never fails.
struct ProductReadinessDto;
ProductReadinessDto product_readiness_from_store(tesmo_core::store::Store& store, bool launch_at_login);

// shell_status.
void register_shell_status_commands(CommandRegistry& registry);

}  // namespace tesmo
