#include "data/footprint_dtos.hpp"

#include "json/json_text.hpp"
#include "rest/model/rest_records.hpp"

namespace tesmo {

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

template <class Fields>
void write_fields(Fields& out, const tesmo_core::summary::DailySummary& summary) {
  out.field("date", tesmo_core::time::format_date(summary.date));
  out.field("focusSec", summary.focus_sec);
  out.field("tasksCompleted", summary.tasks_completed);
  out.field("screenActiveSec", summary.screen_active_sec);
  out.field("screenFocusSec", summary.screen_focus_sec);
  out.field("screenDistractSec", summary.screen_distract_sec);
  out.field("heatmapLevel", summary.heatmap_level);
}

template <class Fields>
void write_fields(Fields& out, const tesmo_core::summary::HeatmapCell& cell) {
  out.field("date", cell.date);
  out.field("tasksCompleted", cell.tasks_completed);
  out.field("focusSec", cell.focus_sec);
  out.field("level", cell.level);
}

template <class Fields>
void write_fields(Fields& out, const FootprintRestDto& rest) {
  out.field("date", rest.date);
  out.field("startAt", rest.start_at);
  out.field("endAt", rest.end_at);
  out.field("durationSec", rest.duration_sec);
  out.field("kind", rest.kind);
}

template void write_fields(JsonWriter&, const tesmo_core::summary::DailySummary&);
template void write_fields(OrderedJsonFields&, const tesmo_core::summary::DailySummary&);
template void write_fields(JsonWriter&, const tesmo_core::summary::HeatmapCell&);
template void write_fields(OrderedJsonFields&, const tesmo_core::summary::HeatmapCell&);
template void write_fields(JsonWriter&, const FootprintRestDto&);
template void write_fields(OrderedJsonFields&, const FootprintRestDto&);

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

}  // namespace tesmo
