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
#include "runtime/store_readers.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

// What the footprint is made of, as the store gave it. Read under the AppCore lock; written as the report
// (write_fields) after it is released, so parsing the stored rests and formatting the sessions never holds the
// lock.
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

// The parts of the report for the window of `days` (narrowed) ending with today's report day. Core errors go
// through map_core_err; date texts that do not read back are "invalid footprint range". Only reads; the caller
// holds the AppCore lock.
std::expected<FootprintParts, std::string> read_footprint(tesmo_core::store::Store& store,
                                                          tesmo_core::time::Timestamp now, std::uint32_t days);

// The reads of read_footprint as jobs that do not depend on each other, so that store readers can run them side by
// side: the window, the stored rests, and the focus sessions, split into parts of at most 15 days when `split`
// (each part read as a list of its own days and joined at the seams). assemble, once every job has run, answers
// exactly what read_footprint answers, errors included; the object must outlive its jobs. `tasks`, when given, is a
// task list whose jobs run before these on the same store: the session window (read whole) then takes its task
// titles from it (see TaskTitles).
class FootprintReads {
 public:
  FootprintReads(const tesmo_core::time::ReportZone& zone, tesmo_core::time::Timestamp now, std::uint32_t days,
                 bool split, const tesmo_core::store::TaskListRead* tasks = nullptr);
  void add_jobs(std::vector<StoreReaders::Job>& jobs);
  // Whether a read that has run answered an error.
  bool failed() const;
  // `own` reads the sessions again as one list when the parts do not join cleanly.
  std::expected<FootprintParts, std::string> assemble(tesmo_core::store::Store& own);

 private:
  struct SessionPart {
    tesmo_core::time::LocalDate from;
    tesmo_core::time::LocalDate to;
    std::optional<tesmo_core::Result<std::vector<tesmo_core::FocusSession>>> sessions;
  };

  tesmo_core::time::Timestamp now_;
  std::uint32_t days_;
  const tesmo_core::store::TaskListRead* tasks_;
  std::optional<tesmo_core::Result<tesmo_core::summary::SummaryWindow>> window_;
  std::optional<tesmo_core::Result<tesmo_core::time::Interval>> bounds_;
  std::optional<tesmo_core::Result<std::vector<tesmo_core::summary::HeatmapCell>>> heatmap_;
  std::optional<tesmo_core::Result<std::vector<tesmo_core::store::MetadataEntry>>> runs_;
  std::vector<SessionPart> session_parts_;  // newest first; empty when the window is read whole
  std::optional<tesmo_core::Result<std::vector<tesmo_core::FocusSession>>> sessions_;
};

// Lists of focus sessions of adjacent day ranges, newest range first, each as list_focus_sessions gave it, joined
// into the list of the whole range: a session that runs across the seam of two ranges is in both and kept once.
// Nothing when the result would not be strictly newest first (two sessions sharing a start, overlapping ones):
// the list's order then needs the second key, and the caller reads the whole range again.
std::optional<std::vector<tesmo_core::FocusSession>> join_session_lists(
    std::vector<std::vector<tesmo_core::FocusSession>> newest_first);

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
