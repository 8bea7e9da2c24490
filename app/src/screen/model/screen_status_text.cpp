#include "json/json_writer.hpp"
#include "screen/model/screen_report.hpp"

namespace tesmo::screen_activity {

namespace {

// A busy day's timeline is thousands of segments, sent every two seconds, and a year's export a quarter of a
// million: the text is written straight into one string, compact or pretty, byte for byte nlohmann's dump of the
// ordered_json form (to_json in screen_report.cpp) in either layout.
void write_segment(JsonWriter& w, const ScreenTimelineSegmentDto& d) {
  w.begin_object();
  w.key("id").string(d.id);
  w.key("startAt").integer(d.start_at);
  w.key("endAt").integer(d.end_at);
  w.key("startTimeLocal").string(d.start_time_local);
  w.key("endTimeLocal").string(d.end_time_local);
  w.key("startPct").number(d.start_pct);
  w.key("widthPct").number(d.width_pct);
  w.key("durationSec").integer(d.duration_sec);
  w.key("appId").string(d.app_id);
  w.key("appName").string(d.app_name);
  w.key("category").string(d.category);
  w.key("activityCategory").string(d.activity_category);
  w.key("isAfk").boolean(d.is_afk);
  w.key("backfillEligible").boolean(d.backfill_eligible);
  w.end_object();
}

void write_status(JsonWriter& w, const ScreenStatusDto& d) {
  w.begin_object();
  w.key("enabled").boolean(d.enabled);
  w.key("pausedUntil").integer_or_null(d.paused_until);
  w.key("platformSupported").boolean(d.platform_supported);
  w.key("stage").string(d.stage);
  w.key("message").string(d.message);
  w.key("scope").string(d.scope);
  w.key("dateLabel").string(d.date_label);
  w.key("currentAppId").string_or_null(d.current_app_id);
  w.key("currentAppName").string_or_null(d.current_app_name);
  w.key("currentCategory").string_or_null(d.current_category);
  w.key("currentActivityCategory").string_or_null(d.current_activity_category);
  w.key("isAfk").boolean(d.is_afk);
  w.key("idleSec").unsigned_integer(d.idle_sec);
  w.key("todayActiveSec").integer(d.today_active_sec);
  w.key("todayFocusSec").integer(d.today_focus_sec);
  w.key("todayNeutralSec").integer(d.today_neutral_sec);
  w.key("todayDistractSec").integer(d.today_distract_sec);
  w.key("todayAfkSec").integer(d.today_afk_sec);
  w.key("unrecordedSec").integer(d.unrecorded_sec);
  w.key("comparison");
  if (d.comparison) {
    w.begin_object();
    w.key("activeSec").integer(d.comparison->active_sec);
    w.key("focusSec").integer(d.comparison->focus_sec);
    w.key("afkSec").integer(d.comparison->afk_sec);
    w.key("activeChangePct");
    if (d.comparison->active_change_pct) {
      w.number(*d.comparison->active_change_pct);
    } else {
      w.null();
    }
    w.end_object();
  } else {
    w.null();
  }
  w.key("apps").begin_array();
  for (const auto& a : d.apps) {
    w.begin_object();
    w.key("appId").string(a.app_id);
    w.key("appName").string(a.app_name);
    w.key("category").string(a.category);
    w.key("totalSec").integer(a.total_sec);
    w.key("sharePct").number(a.share_pct);
    w.key("sessionCount").integer(a.session_count);
    w.key("lastSeenAt").integer(a.last_seen_at);
    w.key("activityCategory").string(a.activity_category);
    w.end_object();
  }
  w.end_array();
  w.key("categories").begin_array();
  for (const auto& c : d.categories) {
    w.begin_object();
    w.key("category").string(c.category);
    w.key("totalSec").integer(c.total_sec);
    w.key("sharePct").number(c.share_pct);
    w.end_object();
  }
  w.end_array();
  w.key("timeline").begin_array();
  for (const auto& s : d.timeline) write_segment(w, s);
  w.end_array();
  w.end_object();
}

std::string status_text(const ScreenStatusDto& d, JsonWriter::Layout layout) {
  std::string out;
  // About what a segment takes in each layout, so that a long timeline is written without moving the text.
  out.reserve(1024 + d.timeline.size() * (layout == JsonWriter::Layout::Pretty ? 520 : 340));
  {
    JsonWriter w(out, layout);
    write_status(w, d);
  }
  return out;
}

}  // namespace

std::string screen_status_json_text(const ScreenStatusDto& d) { return status_text(d, JsonWriter::Layout::Compact); }

std::string screen_status_json_pretty(const ScreenStatusDto& d) { return status_text(d, JsonWriter::Layout::Pretty); }

}  // namespace tesmo::screen_activity
