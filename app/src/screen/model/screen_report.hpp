#pragma once
// Screen reports: the status and report of one period (named by a scope text) and the list of known
// applications, as the web application reads them. Keys are written in the order the page reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_fields.hpp"
#include "screen/model/screen_tracker.hpp"
#include "tesmo_core/activity.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo::screen_activity {

struct ScreenTimelineSegmentDto {
  std::string id;
  std::int64_t start_at = 0;
  std::int64_t end_at = 0;
  std::string start_time_local;
  std::string end_time_local;
  double start_pct = 0.0;
  double width_pct = 0.0;
  std::int64_t duration_sec = 0;
  std::string app_id;
  std::string app_name;
  std::string category;
  std::string activity_category;
  bool is_afk = false;
  bool backfill_eligible = false;
};

struct ScreenAppUsageDto {
  std::string app_id;
  std::string app_name;
  std::string category;
  std::int64_t total_sec = 0;
  double share_pct = 0.0;
  std::int64_t session_count = 0;
  std::int64_t last_seen_at = 0;
  std::string activity_category;
};

struct ScreenCategoryUsageDto {
  std::string category;
  std::int64_t total_sec = 0;
  double share_pct = 0.0;
};

struct ScreenComparisonDto {
  std::int64_t active_sec = 0;
  std::int64_t focus_sec = 0;
  std::int64_t afk_sec = 0;
  std::optional<double> active_change_pct;
};

struct ScreenStatusDto {
  bool enabled = false;
  std::optional<std::int64_t> paused_until;
  bool platform_supported = true;
  std::string stage;
  std::string message;
  std::string scope;
  std::string date_label;
  std::optional<std::string> current_app_id;
  std::optional<std::string> current_app_name;
  std::optional<std::string> current_category;
  std::optional<std::string> current_activity_category;
  bool is_afk = false;
  std::uint64_t idle_sec = 0;
  std::int64_t today_active_sec = 0;
  std::int64_t today_focus_sec = 0;
  std::int64_t today_neutral_sec = 0;
  std::int64_t today_distract_sec = 0;
  std::int64_t today_afk_sec = 0;
  std::int64_t unrecorded_sec = 0;
  std::optional<ScreenComparisonDto> comparison;
  std::vector<ScreenAppUsageDto> apps;
  std::vector<ScreenCategoryUsageDto> categories;
  std::vector<ScreenTimelineSegmentDto> timeline;
};

struct ScreenKnownAppDto {
  std::string app_id;
  std::string app_name;
  std::string category;
  std::int64_t total_sec = 0;
  std::int64_t last_seen_at = 0;
  bool excluded = false;
  std::string activity_category;
};

// What a report reads with the AppCore lock held (ScreenTracker::read_report_for_scope), for finish_report.
struct ScreenReportRead {
  ScreenStatusDto head;  // the live fields, scope, label, and the stage and message of a read that succeeds
  std::vector<tesmo_core::ScreenActivityRecord> rows;
  std::optional<std::pair<tesmo_core::time::LocalDate, tesmo_core::time::LocalDate>> period;  // when rows are read
  std::optional<tesmo_core::activity::ScreenActivityTotals> previous;  // the previous period's sums, when read
  std::optional<tesmo_core::time::ReportZone> zone;
  std::optional<std::pair<std::int64_t, std::int64_t>> bounds;          // the single day's [start, end)
  std::optional<std::pair<std::int64_t, std::int64_t>> unrecorded_span;  // of a single day: start, then now or end
  std::int64_t now = 0;
  bool read_failed = false;
  std::string failed_message;
};

// The status of what was read; needs neither the lock nor the store.
ScreenStatusDto finish_report(ScreenReportRead read);

// The keys of the status and its parts, in order; an absent value is null. Fields: JsonWriter (the direct text of
// the tick, the reply and the export) or OrderedJsonFields (to_json), so both write the same keys.
template <class Fields>
void write_fields(Fields& out, const ScreenTimelineSegmentDto& d);
template <class Fields>
void write_fields(Fields& out, const ScreenAppUsageDto& d);
template <class Fields>
void write_fields(Fields& out, const ScreenCategoryUsageDto& d);
template <class Fields>
void write_fields(Fields& out, const ScreenComparisonDto& d);
template <class Fields>
void write_fields(Fields& out, const ScreenStatusDto& d);

void to_json(nlohmann::ordered_json& j, const ScreenTimelineSegmentDto& d);
void to_json(nlohmann::ordered_json& j, const ScreenAppUsageDto& d);
void to_json(nlohmann::ordered_json& j, const ScreenCategoryUsageDto& d);
void to_json(nlohmann::ordered_json& j, const ScreenComparisonDto& d);
void to_json(nlohmann::ordered_json& j, const ScreenStatusDto& d);
void to_json(nlohmann::ordered_json& j, const ScreenKnownAppDto& d);

// ---- scopes
// A calendar date written exactly as YYYY-MM-DD (zero-padded, a real date). Strict on purpose: scope texts reach
// an export's file name, and the report and the export must agree on which texts name a period.
std::optional<tesmo_core::time::LocalDate> parse_scope_date(std::string_view text);

enum class ScopeKind { Today, Yesterday, SevenDays, Date, Range, Week, Month, Malformed };

// A scope text as the grammar reads it; the dates only for the kinds that carry them.
struct ParsedScope {
  ScopeKind kind = ScopeKind::Today;
  std::optional<tesmo_core::time::LocalDate> first;  // Date, Range (A), Week (the given day), Month (the 1st)
  std::optional<tesmo_core::time::LocalDate> last;   // Range (B)
};
ParsedScope parse_scope(std::string_view scope);

// One stored row as a timeline segment; `day` gives the [start, end) the percentages are taken of.
ScreenTimelineSegmentDto record_to_segment(const tesmo_core::ScreenActivityRecord& row,
                                           const tesmo_core::time::ReportZone& zone,
                                           std::optional<std::pair<std::int64_t, std::int64_t>> day);

// The applications of the last 30 days, the live one and the excluded ones; never fails.
std::vector<ScreenKnownAppDto> known_apps(const ScreenTracker& tracker, tesmo_core::store::Store& store,
                                          std::int64_t now);

// A ratio as a percentage with one decimal: round(ratio × 1000) ÷ 10, halves away from zero.
double percent_one_decimal(double ratio);

}  // namespace tesmo::screen_activity

namespace tesmo::screen_activity {
// The compact JSON text of a status, written directly from its key list (a busy day's timeline is thousands of
// segments, sent every two seconds): byte for byte what nlohmann's dump of to_json gives.
std::string screen_status_json_text(const ScreenStatusDto& status);
// The pretty form of the same value (two-space indentation, no line break at the end), for the JSON export.
std::string screen_status_json_pretty(const ScreenStatusDto& status);
}  // namespace tesmo::screen_activity
