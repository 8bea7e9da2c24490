#include "screen/model/screen_report.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <unordered_map>

#include "i18n/i18n.hpp"

namespace tesmo::screen_activity {

namespace {

namespace time = tesmo_core::time;
using std::chrono::days;
using std::chrono::sys_days;
using time::LocalDate;

constexpr std::string_view kMsgFailedRead = "Activity data could not be read; coverage unknown.";
constexpr std::string_view kMsgDisabled =
    "Screen activity tracking is off. When on, Tesmo records frontmost apps and idle state locally, never window "
    "titles or URLs.";
constexpr std::string_view kMsgPaused = "Privacy pause. No frontmost apps are recorded.";
constexpr std::string_view kMsgStorageFailed = "Capture or storage failed; coverage unknown.";
constexpr std::string_view kMsgExcluded = "The frontmost app is excluded; its screen activity is not recorded.";
constexpr std::string_view kMsgWaiting = "Waiting for a valid sample; coverage unknown.";
constexpr std::string_view kMsgActive = "Estimated from frontmost app samples; gaps in sampling are unknown.";
constexpr std::string_view kMsgInactive =
    "The graphics session is inactive or has no samples; continuity is disconnected.";

// A range covers at most 367 days: its last day lies at most 366 days after its first.
constexpr std::int64_t kMaxRangeDays = 366;

std::string label_of(const std::string& first, const std::string& last) { return first + " ~ " + last; }

bool representable(LocalDate date) {
  return date.ok() && date.year() >= std::chrono::year(1) && date.year() <= std::chrono::year(9999);
}

std::optional<LocalDate> add_days(LocalDate date, std::int64_t n) {
  LocalDate out{sys_days(date) + days(n)};
  if (!representable(out)) return std::nullopt;
  return out;
}

std::int64_t days_between(LocalDate a, LocalDate b) { return (sys_days(b) - sys_days(a)).count(); }

std::string local_time_or_dashes(const time::ReportZone& zone, std::int64_t at) {
  auto stamp = time::Timestamp::create(at);
  if (!stamp) return "--:--";
  auto text = zone.format_local(*stamp);
  return text ? text->time : std::string("--:--");
}

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

// What the grammar made of the scope before anything is read.
struct Period {
  std::string scope;
  std::string label;
  std::optional<LocalDate> first;
  std::optional<LocalDate> last;
  bool with_bounds = false;
  bool malformed = false;
  bool today_rows = false;   // the report day of now
  bool seven_days = false;   // the 7 days ending today
  bool no_rows = false;      // "yesterday" without a today: nothing is read
};

}  // namespace

double percent_one_decimal(double ratio) { return std::round(ratio * 1000.0) / 10.0; }

std::optional<LocalDate> parse_scope_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u}) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  }
  return time::parse_date(text);
}

ParsedScope parse_scope(std::string_view scope) {
  ParsedScope out;
  auto rest_after = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (!scope.starts_with(prefix)) return std::nullopt;
    return scope.substr(prefix.size());
  };
  if (scope == "7d") {
    out.kind = ScopeKind::SevenDays;
  } else if (scope == "yesterday") {
    out.kind = ScopeKind::Yesterday;
  } else if (auto rest = rest_after("date:")) {
    out.first = parse_scope_date(*rest);
    out.kind = out.first ? ScopeKind::Date : ScopeKind::Malformed;
  } else if (auto rest = rest_after("range:")) {
    out.kind = ScopeKind::Malformed;
    auto colon = rest->find(':');
    if (colon != std::string_view::npos && rest->find(':', colon + 1) == std::string_view::npos) {
      auto a = parse_scope_date(rest->substr(0, colon));
      auto b = parse_scope_date(rest->substr(colon + 1));
      if (a && b && days_between(*a, *b) >= 0 && days_between(*a, *b) <= kMaxRangeDays) {
        out = ParsedScope{ScopeKind::Range, a, b};
      }
    }
  } else if (auto rest = rest_after("week:")) {
    out.first = parse_scope_date(*rest);
    out.kind = out.first ? ScopeKind::Week : ScopeKind::Malformed;
  } else if (auto rest = rest_after("month:")) {
    out.first = parse_scope_date(std::string(*rest) + "-01");
    out.kind = out.first ? ScopeKind::Month : ScopeKind::Malformed;
  }
  return out;
}

template <class Fields>
void write_fields(Fields& out, const ScreenTimelineSegmentDto& d) {
  out.field("id", d.id);
  out.field("startAt", d.start_at);
  out.field("endAt", d.end_at);
  out.field("startTimeLocal", d.start_time_local);
  out.field("endTimeLocal", d.end_time_local);
  out.field("startPct", d.start_pct);
  out.field("widthPct", d.width_pct);
  out.field("durationSec", d.duration_sec);
  out.field("appId", d.app_id);
  out.field("appName", d.app_name);
  out.field("category", d.category);
  out.field("activityCategory", d.activity_category);
  out.field("isAfk", d.is_afk);
  out.field("backfillEligible", d.backfill_eligible);
}

template <class Fields>
void write_fields(Fields& out, const ScreenAppUsageDto& d) {
  out.field("appId", d.app_id);
  out.field("appName", d.app_name);
  out.field("category", d.category);
  out.field("totalSec", d.total_sec);
  out.field("sharePct", d.share_pct);
  out.field("sessionCount", d.session_count);
  out.field("lastSeenAt", d.last_seen_at);
  out.field("activityCategory", d.activity_category);
}

template <class Fields>
void write_fields(Fields& out, const ScreenCategoryUsageDto& d) {
  out.field("category", d.category);
  out.field("totalSec", d.total_sec);
  out.field("sharePct", d.share_pct);
}

template <class Fields>
void write_fields(Fields& out, const ScreenComparisonDto& d) {
  out.field("activeSec", d.active_sec);
  out.field("focusSec", d.focus_sec);
  out.field("afkSec", d.afk_sec);
  out.field("activeChangePct", d.active_change_pct);
}

template <class Fields>
void write_fields(Fields& out, const ScreenStatusDto& d) {
  out.field("enabled", d.enabled);
  out.field("pausedUntil", d.paused_until);
  out.field("platformSupported", d.platform_supported);
  out.field("stage", d.stage);
  out.field("message", d.message);
  out.field("scope", d.scope);
  out.field("dateLabel", d.date_label);
  out.field("currentAppId", d.current_app_id);
  out.field("currentAppName", d.current_app_name);
  out.field("currentCategory", d.current_category);
  out.field("currentActivityCategory", d.current_activity_category);
  out.field("isAfk", d.is_afk);
  out.field("idleSec", d.idle_sec);
  out.field("todayActiveSec", d.today_active_sec);
  out.field("todayFocusSec", d.today_focus_sec);
  out.field("todayNeutralSec", d.today_neutral_sec);
  out.field("todayDistractSec", d.today_distract_sec);
  out.field("todayAfkSec", d.today_afk_sec);
  out.field("unrecordedSec", d.unrecorded_sec);
  if (d.comparison) {
    out.object("comparison", *d.comparison);
  } else {
    out.field("comparison", nullptr);
  }
  out.objects("apps", d.apps);
  out.objects("categories", d.categories);
  out.objects("timeline", d.timeline);
}

template void write_fields(JsonWriter&, const ScreenTimelineSegmentDto&);
template void write_fields(OrderedJsonFields&, const ScreenTimelineSegmentDto&);
template void write_fields(JsonWriter&, const ScreenAppUsageDto&);
template void write_fields(OrderedJsonFields&, const ScreenAppUsageDto&);
template void write_fields(JsonWriter&, const ScreenCategoryUsageDto&);
template void write_fields(OrderedJsonFields&, const ScreenCategoryUsageDto&);
template void write_fields(JsonWriter&, const ScreenComparisonDto&);
template void write_fields(OrderedJsonFields&, const ScreenComparisonDto&);
template void write_fields(JsonWriter&, const ScreenStatusDto&);
template void write_fields(OrderedJsonFields&, const ScreenStatusDto&);

void to_json(nlohmann::ordered_json& j, const ScreenTimelineSegmentDto& d) { j = json_object(d); }
void to_json(nlohmann::ordered_json& j, const ScreenAppUsageDto& d) { j = json_object(d); }
void to_json(nlohmann::ordered_json& j, const ScreenCategoryUsageDto& d) { j = json_object(d); }
void to_json(nlohmann::ordered_json& j, const ScreenComparisonDto& d) { j = json_object(d); }
void to_json(nlohmann::ordered_json& j, const ScreenStatusDto& d) { j = json_object(d); }

void to_json(nlohmann::ordered_json& j, const ScreenKnownAppDto& d) {
  j = nlohmann::ordered_json{{"appId", d.app_id},       {"appName", d.app_name},
                             {"category", d.category},  {"totalSec", d.total_sec},
                             {"lastSeenAt", d.last_seen_at}, {"excluded", d.excluded},
                             {"activityCategory", d.activity_category}};
}

ScreenTimelineSegmentDto record_to_segment(const tesmo_core::ScreenActivityRecord& row, const time::ReportZone& zone,
                                           std::optional<std::pair<std::int64_t, std::int64_t>> day) {
  ScreenTimelineSegmentDto seg;
  seg.id = row.id.text();
  seg.start_at = row.start_at;
  seg.end_at = row.end_at;
  // Inside a day of exactly 24 hours (no clock change) the local time is the time since its midnight, which
  // spares the zone lookups of a busy day's thousands of rows every two seconds.
  auto local = [&](std::int64_t at) {
    if (day && day->second - day->first == 86'400 && at >= day->first && at <= day->second) {
      const std::int64_t since = (at - day->first) % 86'400;
      char text[6] = {static_cast<char>('0' + since / 36'000), static_cast<char>('0' + since / 3600 % 10), ':',
                      static_cast<char>('0' + since % 3600 / 600), static_cast<char>('0' + since % 600 / 60), 0};
      return std::string(text, 5);
    }
    return local_time_or_dashes(zone, at);
  };
  seg.start_time_local = local(row.start_at);
  seg.end_time_local = local(row.end_at);
  if (day) {
    const auto [s, e] = *day;
    std::int64_t len = e - s;
    if (len < 2) len = 1;
    const std::int64_t a = std::clamp(row.start_at, s, std::max(s, e));
    const std::int64_t b = std::clamp(row.end_at, s, std::max(s, e));
    seg.start_pct = std::round(static_cast<double>(a - s) / static_cast<double>(len) * 10000.0) / 100.0;
    seg.width_pct = std::round(static_cast<double>(std::max<std::int64_t>(0, b - a)) / static_cast<double>(len) *
                               10000.0) /
                    100.0;
  }
  seg.duration_sec = row.duration_sec;
  seg.app_id = row.app_id;
  seg.app_name = row.app_name;
  seg.category = std::string(row.category.text());
  seg.activity_category = std::string(row.activity_category.text());
  seg.is_afk = row.is_afk;
  seg.backfill_eligible = row.category == Category::Focus && !row.is_afk && row.duration_sec >= 60;
  return seg;
}

ScreenReportRead ScreenTracker::report_frame(tesmo_core::store::Store& store, std::int64_t now,
                                            std::string_view scope) const {
  const time::ReportZone& zone = store.zone();
  auto now_stamp = time::Timestamp::create(now);
  std::optional<LocalDate> today;
  if (now_stamp) {
    if (auto d = zone.day_at(*now_stamp)) today = *d;
  }

  // The period the scope names.
  Period p;
  ParsedScope parsed = parse_scope(scope);
  auto after_prefix = [&]() {
    auto colon = scope.find(':');
    return colon == std::string_view::npos ? std::string(scope) : std::string(scope.substr(colon + 1));
  };
  switch (parsed.kind) {
    case ScopeKind::SevenDays:
      p.scope = "7d";
      p.seven_days = true;
      break;
    case ScopeKind::Yesterday:
      if (today) {
        if (auto y = add_days(*today, -1)) {
          p.scope = "yesterday";
          p.first = p.last = *y;
          p.label = time::format_date(*y);
          p.with_bounds = true;
          break;
        }
      }
      p.scope = "today";
      p.no_rows = true;
      break;
    case ScopeKind::Date:
      p.scope = "date:" + time::format_date(*parsed.first);
      p.first = p.last = parsed.first;
      p.label = time::format_date(*parsed.first);
      p.with_bounds = true;
      break;
    case ScopeKind::Range:
      p.scope = "range:" + time::format_date(*parsed.first) + ":" + time::format_date(*parsed.last);
      p.first = parsed.first;
      p.last = parsed.last;
      p.label = label_of(time::format_date(*p.first), time::format_date(*p.last));
      break;
    case ScopeKind::Week: {
      const std::chrono::weekday wd{sys_days(*parsed.first)};
      const std::int64_t back = (wd.c_encoding() + 6) % 7;  // days since Monday
      auto monday = add_days(*parsed.first, -back);
      auto sunday = monday ? add_days(*monday, 6) : std::nullopt;
      if (!monday || !sunday) {
        p.malformed = true;
        break;
      }
      p.scope = std::string(scope);
      p.first = monday;
      p.last = sunday;
      p.label = label_of(time::format_date(*monday), time::format_date(*sunday));
      break;
    }
    case ScopeKind::Month: {
      p.scope = std::string(scope);
      p.first = parsed.first;
      LocalDate next = *parsed.first + std::chrono::months(1);
      std::optional<LocalDate> last;
      if (representable(next)) last = add_days(next, -1);
      p.last = last ? *last : *parsed.first;
      p.label = label_of(time::format_date(*p.first), time::format_date(*p.last));
      break;
    }
    case ScopeKind::Malformed:
      p.malformed = true;
      break;
    case ScopeKind::Today:
      p.scope = "today";
      p.today_rows = true;
      if (today) {
        p.first = p.last = today;
        p.label = time::format_date(*today);
        p.with_bounds = true;
      }
      break;
  }
  if (p.malformed) {
    p.scope = std::string(scope);
    p.label = after_prefix();
    p.first.reset();
    p.last.reset();
    p.with_bounds = false;
  }

  // The period's dates: "7d" and "today" read the same days the store's window and day lists name.
  bool read_failed = p.malformed;
  if (!p.malformed && !p.no_rows && (p.seven_days || p.today_rows)) {
    std::optional<LocalDate> day = today;
    std::optional<LocalDate> first = day;
    if (day && p.seven_days) {
      first = LocalDate{sys_days(*day) - days(6)};
      if (!first->ok()) first.reset();
    }
    if (first) {
      if (p.seven_days) {
        p.first = first;
        p.last = day;
        p.label = label_of(time::format_date(*first), time::format_date(*day));
      }
    } else {
      read_failed = true;
      if (p.seven_days) p.label = label_of("", "");
    }
  }

  std::optional<std::pair<std::int64_t, std::int64_t>> bounds;
  if (p.with_bounds && p.first) {
    if (auto b = zone.bounds(*p.first)) bounds = std::pair{b->start().seconds(), b->end().seconds()};
  }

  ScreenStatusDto dto;
  dto.enabled = enabled;
  dto.paused_until = pause_deadline;
  dto.scope = p.scope;
  dto.date_label = p.label;
  if (live_sample) {
    dto.current_app_id = live_sample->app_id;
    dto.current_app_name = live_sample->app_name;
    dto.current_category = std::string(live_sample->category.text());
    dto.current_activity_category = std::string(live_sample->activity_category.text());
    dto.is_afk = live_sample->is_afk;
    dto.idle_sec = live_sample->idle_sec;
  }

  ScreenReportRead frame;
  frame.zone = zone;
  frame.now = now;
  frame.bounds = bounds;
  frame.read_failed = read_failed;
  if (!read_failed && !p.no_rows && p.first && p.last) frame.period = std::pair{*p.first, *p.last};
  // The part of a single day no row covers runs from its start to now (today) or to its end.
  if (p.first && p.last && *p.first == *p.last && bounds) {
    const auto [s, e] = *bounds;
    frame.unrecorded_span = std::pair{s, (today && *p.first == *today) ? std::clamp(now, s, std::max(s, e)) : e};
  }
  // Stage and message of a read that succeeds (a failed one is told in finish_report).
  std::string_view message;
  if (!enabled) {
    dto.stage = "disabled";
    message = kMsgDisabled;
  } else if (pause_deadline) {
    dto.stage = "privacy_paused";
    message = kMsgPaused;
  } else if (storage_failed) {
    dto.stage = "failed";
    message = kMsgStorageFailed;
  } else if (session_active && frontmost_excluded) {
    dto.stage = "excluded";
    message = kMsgExcluded;
  } else if (session_active && !live_sample) {
    dto.stage = "unknown";
    message = kMsgWaiting;
  } else if (session_active) {
    dto.stage = "active";
    message = kMsgActive;
  } else {
    dto.stage = "session_inactive";
    message = kMsgInactive;
  }
  dto.message = i18n::tr(i18n::current_is_english(), message);
  frame.failed_message = i18n::tr(i18n::current_is_english(), kMsgFailedRead);
  frame.head = std::move(dto);
  return frame;
}

namespace {

// The aggregation of a report's rows, in the store's order, into the status of the frame.
class Aggregation {
 public:
  explicit Aggregation(ScreenReportRead& frame) : frame_(frame), dto_(std::move(frame.head)) { index_.reserve(64); }

  // Room for the rows to come, so that a long timeline is not moved as it grows.
  void expect(std::size_t rows) { dto_.timeline.reserve(rows); }

  void add(const tesmo_core::ScreenActivityRecord& row) {
    dto_.timeline.push_back(record_to_segment(row, *frame_.zone, frame_.bounds));
    if (row.is_afk) {
      dto_.today_afk_sec += row.duration_sec;
      return;
    }
    dto_.today_active_sec += row.duration_sec;
    if (row.category == Category::Focus) {
      dto_.today_focus_sec += row.duration_sec;
    } else if (row.category == Category::Distraction) {
      dto_.today_distract_sec += row.duration_sec;
    } else {
      dto_.today_neutral_sec += row.duration_sec;
    }
    per_activity_[static_cast<std::size_t>(static_cast<std::uint8_t>(row.activity_category))] += row.duration_sec;
    auto it = index_.find(std::string_view(row.app_id));
    if (it == index_.end()) {
      it = index_.emplace(row.app_id, dto_.apps.size()).first;
      ScreenAppUsageDto app;
      app.app_id = row.app_id;
      dto_.apps.push_back(std::move(app));
    }
    ScreenAppUsageDto& app = dto_.apps[it->second];
    app.total_sec += row.duration_sec;
    app.session_count += 1;
    app.last_seen_at = std::max(app.last_seen_at, row.end_at);
    app.app_name = row.app_name;
    app.category = row.category.text();
    app.activity_category = row.activity_category.text();
  }

  ScreenStatusDto finish() {
    ScreenStatusDto& dto = dto_;
    const bool read_failed = frame_.read_failed;
    auto& per_activity = per_activity_;
    if (read_failed) {
      // A list that failed part way shows nothing of what it had read.
      ScreenStatusDto empty;
      dto.today_active_sec = dto.today_focus_sec = dto.today_neutral_sec = dto.today_distract_sec =
          dto.today_afk_sec = 0;
      dto.apps = std::move(empty.apps);
      dto.timeline = std::move(empty.timeline);
      per_activity = {};
      dto.stage = "failed";
      dto.message = std::move(frame_.failed_message);
    }
    auto share = [&](std::int64_t total) {
      if (dto.today_active_sec < 1) return 0.0;
      return percent_one_decimal(static_cast<double>(total) / static_cast<double>(dto.today_active_sec));
    };
    for (auto& app : dto.apps) app.share_pct = share(app.total_sec);
    std::stable_sort(dto.apps.begin(), dto.apps.end(), [](const ScreenAppUsageDto& a, const ScreenAppUsageDto& b) {
      if (a.total_sec != b.total_sec) return a.total_sec > b.total_sec;
      return a.app_name < b.app_name;
    });
    for (std::uint8_t i = 0; i < per_activity.size(); ++i) {
      if (per_activity[i] <= 0) continue;
      auto category = ActivityCategory::from_stored(i);
      if (!category) continue;
      dto.categories.push_back({std::string(category->text()), per_activity[i], share(per_activity[i])});
    }
    std::sort(dto.categories.begin(), dto.categories.end(),
              [](const ScreenCategoryUsageDto& a, const ScreenCategoryUsageDto& b) {
                if (a.total_sec != b.total_sec) return a.total_sec > b.total_sec;
                return a.category < b.category;
              });

    // The part of a single day no row covers.
    if (!read_failed && frame_.unrecorded_span) {
      const auto [s, t] = *frame_.unrecorded_span;
      dto.unrecorded_sec = std::max<std::int64_t>(0, t - s - dto.today_afk_sec - dto.today_active_sec);
    }

    // The previous period of the same length.
    if (!read_failed && frame_.previous) {
      ScreenComparisonDto c;
      c.active_sec = frame_.previous->active_sec;
      c.focus_sec = frame_.previous->focus_sec;
      c.afk_sec = frame_.previous->afk_sec;
      if (c.active_sec > 0) {
        c.active_change_pct = percent_one_decimal(static_cast<double>(dto.today_active_sec - c.active_sec) /
                                                  static_cast<double>(c.active_sec));
      }
      dto.comparison = c;
    }
    return std::move(dto);
  }

 private:
  ScreenReportRead& frame_;
  ScreenStatusDto dto_;
  std::unordered_map<std::string, std::size_t, TextHash, std::equal_to<>> index_;
  std::array<std::int64_t, 9> per_activity_{};
};

// The previous period of the same length as the frame's, ending the day before it starts, summed.
void read_previous(tesmo_core::store::Store& store, ScreenReportRead& frame) {
  if (frame.read_failed || !frame.period) return;
  const auto [first, last] = *frame.period;
  const std::int64_t span = days_between(first, last);
  auto prev_last = add_days(first, -1);
  auto prev_first = prev_last ? add_days(*prev_last, -span) : std::nullopt;
  if (!prev_first || !prev_last) return;
  if (auto prev = store.screen_activity_totals(*prev_first, *prev_last)) frame.previous = *prev;
}

}  // namespace

ScreenStatusDto ScreenTracker::build_dto_for_scope(tesmo_core::store::Store& store, std::int64_t now,
                                                   std::string_view scope) const {
  ScreenReportRead frame = report_frame(store, now, scope);
  Aggregation aggregation(frame);
  if (frame.period) {
    auto read = store.visit_screen_activities_range(
        frame.period->first, frame.period->second,
        [&](const tesmo_core::ScreenActivityRecord& row) { aggregation.add(row); },
        [&](std::size_t rows) { aggregation.expect(rows); });
    if (!read) frame.read_failed = true;
  }
  read_previous(store, frame);
  return aggregation.finish();
}

ScreenReportRead ScreenTracker::read_report_for_scope(tesmo_core::store::Store& store, std::int64_t now,
                                                      std::string_view scope) const {
  ScreenReportRead frame = report_frame(store, now, scope);
  if (frame.period) {
    auto rows = store.list_screen_activities_range(frame.period->first, frame.period->second);
    if (rows) {
      frame.rows = std::move(*rows);
    } else {
      frame.read_failed = true;
    }
  }
  read_previous(store, frame);
  return frame;
}

ScreenStatusDto finish_report(ScreenReportRead read) {
  Aggregation aggregation(read);
  aggregation.expect(read.rows.size());
  for (const auto& row : read.rows) aggregation.add(row);
  return aggregation.finish();
}

std::vector<ScreenKnownAppDto> known_apps(const ScreenTracker& tracker, tesmo_core::store::Store& store,
                                          std::int64_t now) {
  struct Entry {
    std::string app_id;
    std::string app_name;
    std::int64_t total_sec = 0;
    std::int64_t last_seen_at = 0;
    std::string activity_category;
  };
  std::vector<Entry> entries;
  std::unordered_map<std::string, std::size_t> index;
  auto find_or_add = [&](const std::string& id, std::int64_t last_seen) -> std::pair<Entry*, bool> {
    auto [it, inserted] = index.try_emplace(id, entries.size());
    if (inserted) entries.push_back(Entry{id, {}, 0, last_seen, {}});
    return {&entries[it->second], inserted};
  };

  if (auto stamp = tesmo_core::time::Timestamp::create(now)) {
    if (auto window = store.list_screen_activities_window(*stamp, 30)) {
      for (const auto& row : window->rows) {
        if (row.is_afk) continue;
        auto [entry, fresh] = find_or_add(row.app_id, row.end_at);
        entry->app_name = row.app_name;
        entry->activity_category = std::string(row.activity_category.text());
        entry->total_sec += row.duration_sec;
        entry->last_seen_at = std::max(entry->last_seen_at, row.end_at);
      }
    }
  }
  if (tracker.live_sample) {
    auto [entry, fresh] = find_or_add(tracker.live_sample->app_id, now);
    entry->app_name = tracker.live_sample->app_name;
    entry->activity_category = std::string(tracker.live_sample->activity_category.text());
  }
  for (const auto& excluded : tracker.excluded_app_ids) {
    if (index.contains(excluded)) continue;
    std::string name = tracker.live_sample && ascii_iequal(tracker.live_sample->app_id, excluded)
                           ? tracker.live_sample->app_name
                           : excluded;
    auto [entry, fresh] = find_or_add(excluded, 0);
    entry->app_name = std::move(name);
    entry->activity_category = "other";
  }

  std::vector<ScreenKnownAppDto> out;
  out.reserve(entries.size());
  for (auto& e : entries) {
    bool excluded = false;
    for (const auto& x : tracker.excluded_app_ids) excluded = excluded || ascii_iequal(x, e.app_id);
    out.push_back(ScreenKnownAppDto{e.app_id, std::move(e.app_name),
                                    std::string(resolve_category(store, e.app_id).text()), e.total_sec,
                                    e.last_seen_at, excluded, std::move(e.activity_category)});
  }
  std::stable_sort(out.begin(), out.end(), [](const ScreenKnownAppDto& a, const ScreenKnownAppDto& b) {
    if (a.last_seen_at != b.last_seen_at) return a.last_seen_at > b.last_seen_at;
    if (a.total_sec != b.total_sec) return a.total_sec > b.total_sec;
    return a.app_name < b.app_name;
  });
  if (out.size() > 200) out.resize(200);
  return out;
}

}  // namespace tesmo::screen_activity
