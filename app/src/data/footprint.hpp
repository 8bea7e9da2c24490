#pragma once
// The footprint report: the history page of the last 7, 30 or 90 local days (day summaries, focus sessions,
// finished Rest Space breaks) and the 84-day heatmap. One builder serves get_footprint and the bootstrap.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "focus/focus_dtos.hpp"
#include "data/footprint_dtos.hpp"
#include "json/json_fields.hpp"
#include "runtime/dispatch.hpp"
#include "runtime/kept_reads.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

// What the footprint is made of, as the store gave it. Read under the AppCore lock; written as the report
// (write_fields) after it is released, so parsing the stored rests and formatting the sessions never holds the
// lock. The sessions and the stored rests may be shared with the kept reads (runtime/kept_reads.hpp).
struct FootprintParts {
  std::uint32_t days = 7;
  tesmo_core::summary::SummaryWindow window;
  tesmo_core::time::Interval session_window;
  Shared<std::vector<tesmo_core::FocusSession>> sessions;
  tesmo_core::time::Interval rest_window;
  Shared<std::vector<tesmo_core::store::MetadataEntry>> rest_runs;
  std::vector<tesmo_core::summary::HeatmapCell> heatmap;
};

// 30 and 90 stay; every other value is 7.
std::uint32_t narrow_footprint_days(std::uint32_t days);

// The parts of the report for the window of `days` (narrowed) ending with today's report day. Core errors go
// through map_core_err; date texts that do not read back are "invalid footprint range". Only reads; the caller
// holds the AppCore lock. `tasks`, when given, is the task list just read on the same store: the session window
// then takes its task titles from it (see TaskTitles) instead of searching the tasks table once per session.
// `kept`, when given, has been described at the store's stamps (KeptReads::describe): the sessions and the
// stored rests come from it when it holds them and are kept in it when they are read.
std::expected<FootprintParts, std::string> read_footprint(tesmo_core::store::Store& store,
                                                          tesmo_core::time::Timestamp now, std::uint32_t days,
                                                          const tesmo_core::store::TaskListRead* tasks = nullptr,
                                                          KeptReads* kept = nullptr);

// The keys of the report, in order: days, firstDate, lastDate, summaries, sessions, rests, heatmap. The rests are
// read from the stored entries (footprint_rests); the conversion never fails.
template <class Fields>
void write_fields(Fields& out, const FootprintParts& parts, const tesmo_core::time::ReportZone& zone);
// A little more than the length of the report's text, usually, for reserving it.
std::size_t footprint_text_estimate(const FootprintParts& parts);
// The reply text of get_footprint; the writer's message when it cannot be written.
std::expected<std::string, std::string> footprint_json_text(const FootprintParts& parts,
                                                            const tesmo_core::time::ReportZone& zone);

// get_footprint.
void register_footprint_commands(CommandRegistry& registry);

}  // namespace tesmo
