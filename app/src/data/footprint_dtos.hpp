#pragma once
// What the footprint report and the storage pages are made of: day summaries, heatmap cells, finished rests,
// the storage status and one backup file. Every key is always written, in declaration order; an absent value
// is null.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_writer.hpp"
#include "tesmo_core/summary.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// One day of the 84-day heatmap. tasksCompleted comes before focusSec here, after it in DailySummaryDto.
struct HeatmapCellDto {
  std::string date;
  std::int64_t tasks_completed = 0;
  std::int64_t focus_sec = 0;
  std::int64_t level = 0;  // 0 to 4

  bool operator==(const HeatmapCellDto&) const = default;
};

struct DailySummaryDto {
  std::string date;
  std::int64_t focus_sec = 0;
  std::int64_t tasks_completed = 0;
  std::int64_t screen_active_sec = 0;
  std::int64_t screen_focus_sec = 0;
  std::int64_t screen_distract_sec = 0;
  std::int64_t heatmap_level = 0;

  bool operator==(const DailySummaryDto&) const = default;
};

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

void to_json(nlohmann::ordered_json& out, const HeatmapCellDto& cell);
void to_json(nlohmann::ordered_json& out, const DailySummaryDto& summary);
void to_json(nlohmann::ordered_json& out, const FootprintRestDto& rest);
void to_json(nlohmann::ordered_json& out, const ShellStatus& status);
void to_json(nlohmann::ordered_json& out, const DataBackupDto& backup);

// The footprint's day summaries and heatmap cells: the record's values, unchanged and in the record's order.
DailySummaryDto daily_summary_to_dto(const tesmo_core::summary::DailySummary& summary);
HeatmapCellDto heatmap_cell_to_dto(tesmo_core::summary::HeatmapCell cell);

// The same JSON as to_json of daily_summary_to_dto(summary), heatmap_cell_to_dto(cell) and of the rest,
// written directly.
void write_daily_summary(JsonWriter& out, const tesmo_core::summary::DailySummary& summary);
void write_heatmap_cell(JsonWriter& out, const tesmo_core::summary::HeatmapCell& cell);
void write_footprint_rest(JsonWriter& out, const FootprintRestDto& rest);

// The finished rests of a footprint window from the stored (key, value) entries of the "rest_space_run:"
// keys, in the entries' order. A value that does not read as a rest record, a rest that started outside
// [window start, window end) and one with no elapsed time are left out.
std::vector<FootprintRestDto> footprint_rests(const std::vector<std::pair<std::string, std::string>>& entries,
                                              const tesmo_core::time::Interval& window,
                                              const tesmo_core::time::ReportZone& zone);

// Reply body of shell_status and run_storage_maintenance.
std::expected<std::string, std::string> serialize_shell_status_response(const ShellStatus& status);

}  // namespace tesmo
