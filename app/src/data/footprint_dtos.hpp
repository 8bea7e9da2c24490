#pragma once
// What the footprint report and the storage pages are made of: day summaries, heatmap cells, finished rests,
// the storage status and one backup file. Every key is always written; an absent value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_fields.hpp"
#include "tesmo_core/summary.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// One finished Rest Space break inside a footprint window.
struct FootprintRestDto {
  std::string date;  // local date of the start; empty when it cannot be placed
  std::int64_t start_at = 0;
  std::int64_t end_at = 0;  // start_at + duration_sec
  std::int64_t duration_sec = 0;
  std::string kind;  // "eye", "breathe" or "short"

  bool operator==(const FootprintRestDto&) const = default;
};

// The platform name ShellStatus always carries; the web application keys its texts on it.
inline constexpr std::string_view kShellPlatform = "macOS";

// The storage status: reply of shell_status and run_storage_maintenance.
struct ShellStatus {
  std::string platform = std::string(kShellPlatform);
  std::int64_t schema_version = 0;
  std::string report_time_zone;
  std::string db_path;
  std::uint64_t db_size_bytes = 0;        // the database file plus its "-wal" file
  std::optional<std::string> last_error;  // "storage_dir_unavailable" or "database_open_failed"

  bool operator==(const ShellStatus&) const = default;
};

// One file of the backups folder.
struct DataBackupDto {
  std::string name;
  std::string path;
  std::uint64_t size_bytes = 0;
  std::int64_t created_at = 0;
  std::optional<std::int64_t> schema_version;
  bool valid = false;

  bool operator==(const DataBackupDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const ShellStatus& status);
void to_json(nlohmann::ordered_json& out, const DataBackupDto& backup);

// The keys of a day summary, of a heatmap cell and of a finished rest, in order: the record's values, unchanged
// (the summary's date as "%Y-%m-%d"). A heatmap cell has tasksCompleted before focusSec, a day summary after it.
template <class Fields>
void write_fields(Fields& out, const tesmo_core::summary::DailySummary& summary);
template <class Fields>
void write_fields(Fields& out, const tesmo_core::summary::HeatmapCell& cell);
template <class Fields>
void write_fields(Fields& out, const FootprintRestDto& rest);

// The finished rests of a footprint window from the stored (key, value) entries of the "rest_space_run:"
// keys, in the entries' order. A value that does not read as a rest record, a rest that started outside
// [window start, window end) and one with no elapsed time are left out.
std::vector<FootprintRestDto> footprint_rests(const std::vector<std::pair<std::string, std::string>>& entries,
                                              const tesmo_core::time::Interval& window,
                                              const tesmo_core::time::ReportZone& zone);

}  // namespace tesmo
