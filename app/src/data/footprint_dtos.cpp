#include "data/footprint_dtos.hpp"

#include "json/json_text.hpp"
#include "rest/model/rest_records.hpp"

namespace tesmo {

void to_json(nlohmann::ordered_json& out, const HeatmapCellDto& cell) {
  out = nlohmann::ordered_json::object();
  out["date"] = cell.date;
  out["tasksCompleted"] = cell.tasks_completed;
  out["focusSec"] = cell.focus_sec;
  out["level"] = cell.level;
}

void to_json(nlohmann::ordered_json& out, const DailySummaryDto& summary) {
  out = nlohmann::ordered_json::object();
  out["date"] = summary.date;
  out["focusSec"] = summary.focus_sec;
  out["tasksCompleted"] = summary.tasks_completed;
  out["screenActiveSec"] = summary.screen_active_sec;
  out["screenFocusSec"] = summary.screen_focus_sec;
  out["screenDistractSec"] = summary.screen_distract_sec;
  out["heatmapLevel"] = summary.heatmap_level;
}

void to_json(nlohmann::ordered_json& out, const FootprintRestDto& rest) {
  out = nlohmann::ordered_json::object();
  out["date"] = rest.date;
  out["startAt"] = rest.start_at;
  out["endAt"] = rest.end_at;
  out["durationSec"] = rest.duration_sec;
  out["kind"] = rest.kind;
}

void to_json(nlohmann::ordered_json& out, const ShellStatus& status) {
  out = nlohmann::ordered_json::object();
  out["platform"] = status.platform;
  out["schemaVersion"] = status.schema_version;
  out["reportTimeZone"] = status.report_time_zone;
  out["dbPath"] = status.db_path;
  out["dbSizeBytes"] = status.db_size_bytes;
  out["lastError"] = nullable(status.last_error);
}

void to_json(nlohmann::ordered_json& out, const DataBackupDto& backup) {
  out = nlohmann::ordered_json::object();
  out["name"] = backup.name;
  out["path"] = backup.path;
  out["sizeBytes"] = backup.size_bytes;
  out["createdAt"] = backup.created_at;
  out["schemaVersion"] = nullable(backup.schema_version);
  out["valid"] = backup.valid;
}

DailySummaryDto daily_summary_to_dto(const tesmo_core::summary::DailySummary& summary) {
  return DailySummaryDto{tesmo_core::time::format_date(summary.date), summary.focus_sec,
                         summary.tasks_completed,                     summary.screen_active_sec,
                         summary.screen_focus_sec,                    summary.screen_distract_sec,
                         summary.heatmap_level};
}

HeatmapCellDto heatmap_cell_to_dto(tesmo_core::summary::HeatmapCell cell) {
  return HeatmapCellDto{std::move(cell.date), cell.tasks_completed, cell.focus_sec, cell.level};
}

void write_daily_summary(JsonWriter& out, const tesmo_core::summary::DailySummary& summary) {
  out.begin_object();
  out.key("date").string(tesmo_core::time::format_date(summary.date));
  out.key("focusSec").integer(summary.focus_sec);
  out.key("tasksCompleted").integer(summary.tasks_completed);
  out.key("screenActiveSec").integer(summary.screen_active_sec);
  out.key("screenFocusSec").integer(summary.screen_focus_sec);
  out.key("screenDistractSec").integer(summary.screen_distract_sec);
  out.key("heatmapLevel").integer(summary.heatmap_level);
  out.end_object();
}

void write_heatmap_cell(JsonWriter& out, const tesmo_core::summary::HeatmapCell& cell) {
  out.begin_object();
  out.key("date").string(cell.date);
  out.key("tasksCompleted").integer(cell.tasks_completed);
  out.key("focusSec").integer(cell.focus_sec);
  out.key("level").integer(cell.level);
  out.end_object();
}

void write_footprint_rest(JsonWriter& out, const FootprintRestDto& rest) {
  out.begin_object();
  out.key("date").string(rest.date);
  out.key("startAt").integer(rest.start_at);
  out.key("endAt").integer(rest.end_at);
  out.key("durationSec").integer(rest.duration_sec);
  out.key("kind").string(rest.kind);
  out.end_object();
}

std::vector<FootprintRestDto> footprint_rests(const std::vector<std::pair<std::string, std::string>>& entries,
                                              const tesmo_core::time::Interval& window,
                                              const tesmo_core::time::ReportZone& zone) {
  std::vector<FootprintRestDto> rests;
  for (const auto& [key, value] : entries) {
    auto state = rest::parse_state(value);
    if (!state) continue;
    if (state->started_at < window.start().seconds() || state->started_at >= window.end().seconds()) continue;
    if (state->elapsed_sec == 0) continue;
    FootprintRestDto dto;
    if (auto start = tesmo_core::time::Timestamp::create(state->started_at)) {
      if (auto day = zone.day_at(*start)) dto.date = tesmo_core::time::format_date(*day);
    }
    dto.start_at = state->started_at;
    dto.duration_sec = state->elapsed_sec;
    dto.end_at = state->started_at + dto.duration_sec;
    dto.kind = std::string(rest::text(state->kind));
    rests.push_back(std::move(dto));
  }
  return rests;
}

std::expected<std::string, std::string> serialize_shell_status_response(const ShellStatus& status) {
  return encode_json(status);
}

}  // namespace tesmo
