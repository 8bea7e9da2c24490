#pragma once
// Keeping the stored history in shape: purge_historical_data deletes old screen activity and finished focus
// sessions after a full safety copy; run_storage_maintenance rebuilds the daily summaries from the facts and
// checkpoints the write-ahead log.

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "runtime/dispatch.hpp"

namespace tesmo {

// The reply of purge_historical_data.
struct PurgeResultDto {
  std::string safety_backup_path;
  std::uint64_t screen_deleted = 0;
  std::uint64_t focus_deleted = 0;
  std::int64_t cutoff = 0;  // UTC seconds; a row ending at or before it was deleted
};

void to_json(nlohmann::ordered_json& out, const PurgeResultDto& dto);

inline constexpr std::uint32_t kPurgeMaxDays = 3650;

void register_storage_upkeep_commands(CommandRegistry& registry);

}  // namespace tesmo
