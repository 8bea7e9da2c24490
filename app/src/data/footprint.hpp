#pragma once
// The footprint report: the history page of the last 7, 30 or 90 local days (day summaries, focus sessions,
// finished Rest Space breaks) and the 84-day heatmap. One builder serves get_footprint and the bootstrap.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/focus_dtos.hpp"
#include "data/footprint_dtos.hpp"
#include "data/json_writer.hpp"
#include "shell/dispatch.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

// Keys in order: days, firstDate, lastDate, summaries, sessions, rests, heatmap.
struct FootprintDto {
  std::uint32_t days = 7;  // the window actually used: 7, 30 or 90
  std::string first_date;
  std::string last_date;
  std::vector<DailySummaryDto> summaries;
  std::vector<FocusSessionDto> sessions;
  std::vector<FootprintRestDto> rests;
  std::vector<HeatmapCellDto> heatmap;

  bool operator==(const FootprintDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const FootprintDto& footprint);

// What the footprint is made of, as the store gave it. Read under the AppCore lock; turned into the report
// (footprint_from_parts) after it is released, so parsing the stored rests and formatting the sessions never
// holds the lock.
struct FootprintParts {
  std::uint32_t days = 7;
  tesmo_core::summary::SummaryWindow window;
  tesmo_core::time::Interval session_window;
  std::vector<tesmo_core::FocusSession> sessions;
  tesmo_core::time::Interval rest_window;
  std::vector<tesmo_core::store::MetadataEntry> rest_runs;
  std::vector<tesmo_core::summary::HeatmapCell> heatmap;
};

// 30 and 90 stay; every other value is 7.
std::uint32_t narrow_footprint_days(std::uint32_t days);

// The report for the window of `days` (narrowed) ending with today's report day. Core errors go through
// map_core_err; date texts that do not read back are "invalid footprint range". Only reads; the caller holds
// the AppCore lock.
std::expected<FootprintDto, std::string> build_footprint(tesmo_core::store::Store& store,
                                                         tesmo_core::time::Timestamp now, std::uint32_t days);
// The two halves of build_footprint: the reads (same errors), then the conversion, which never fails.
std::expected<FootprintParts, std::string> read_footprint(tesmo_core::store::Store& store,
                                                          tesmo_core::time::Timestamp now, std::uint32_t days);
FootprintDto footprint_from_parts(FootprintParts parts, const tesmo_core::time::ReportZone& zone);
// The JSON of footprint_from_parts(parts, zone), written directly from the parts; footprint_json_text is the
// reply text of get_footprint (the writer's message when it cannot be written).
void write_footprint(JsonWriter& out, const FootprintParts& parts, const tesmo_core::time::ReportZone& zone);
// A little more than the length of that text, usually, for reserving it.
std::size_t footprint_text_estimate(const FootprintParts& parts);
std::expected<std::string, std::string> footprint_json_text(const FootprintParts& parts,
                                                            const tesmo_core::time::ReportZone& zone);

// Reply body of get_footprint.
std::expected<std::string, std::string> serialize_footprint_response(const FootprintDto& footprint);

// get_footprint.
void register_footprint_commands(CommandRegistry& registry);

}  // namespace tesmo
