#include <charconv>

#include <nlohmann/json.hpp>

#include "screen/model/screen_report.hpp"

namespace tesmo::screen_activity {

namespace {

// Well-formed UTF-8 with no byte that JSON escapes: such a text is copied between quotes as it is.
bool plain(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\' || c == 0x7f) return false;
      ++i;
      continue;
    }
    std::size_t len = 0;
    std::uint32_t cp = 0;
    if ((c & 0xE0) == 0xC0) len = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) len = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    const bool overlong = (len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
    if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

class Text {
 public:
  explicit Text(std::string& out) : out_(out) {}
  Text& key(std::string_view name) {
    out_ += first_ ? '"' : ',';
    if (!first_) out_ += '"';
    first_ = false;
    out_ += name;
    out_ += "\":";
    return *this;
  }
  void begin() {
    out_ += '{';
    first_ = true;
  }
  void end() {
    out_ += '}';
    first_ = false;
  }
  // Escaping and the repair of invalid UTF-8 are nlohmann's own, for the rare text that needs them.
  void str(std::string_view v) {
    if (plain(v)) {
      out_ += '"';
      out_ += v;
      out_ += '"';
    } else {
      out_ += nlohmann::json(std::string(v)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
  }
  void opt_str(const std::optional<std::string>& v) {
    if (v) str(*v);
    else out_ += "null";
  }
  void boolean(bool v) { out_ += v ? "true" : "false"; }
  template <class I>
  void integer(I v) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out_.append(buf, end);
  }
  // Shortest round-trip digits, with ".0" for an integral value, as nlohmann writes the percentages.
  void number(double v) {
    char buf[32];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view digits(buf, static_cast<std::size_t>(end - buf));
    out_ += digits;
    if (digits.find_first_of(".e") == std::string_view::npos) out_ += ".0";
  }
  std::string& out() { return out_; }

 private:
  std::string& out_;
  bool first_ = true;
};

void segment(Text& t, const ScreenTimelineSegmentDto& d) {
  t.begin();
  t.key("id").str(d.id);
  t.key("startAt").integer(d.start_at);
  t.key("endAt").integer(d.end_at);
  t.key("startTimeLocal").str(d.start_time_local);
  t.key("endTimeLocal").str(d.end_time_local);
  t.key("startPct").number(d.start_pct);
  t.key("widthPct").number(d.width_pct);
  t.key("durationSec").integer(d.duration_sec);
  t.key("appId").str(d.app_id);
  t.key("appName").str(d.app_name);
  t.key("category").str(d.category);
  t.key("activityCategory").str(d.activity_category);
  t.key("isAfk").boolean(d.is_afk);
  t.key("backfillEligible").boolean(d.backfill_eligible);
  t.end();
}

template <class T, class F>
void list(Text& t, const std::vector<T>& items, F&& write) {
  t.out() += '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) t.out() += ',';
    write(t, items[i]);
  }
  t.out() += ']';
}

}  // namespace

std::string screen_status_json_text(const ScreenStatusDto& d) {
  std::string out;
  out.reserve(1024 + d.timeline.size() * 340);
  Text t(out);
  t.begin();
  t.key("enabled").boolean(d.enabled);
  if (d.paused_until) t.key("pausedUntil").integer(*d.paused_until);
  else t.key("pausedUntil").out() += "null";
  t.key("platformSupported").boolean(d.platform_supported);
  t.key("stage").str(d.stage);
  t.key("message").str(d.message);
  t.key("scope").str(d.scope);
  t.key("dateLabel").str(d.date_label);
  t.key("currentAppId").opt_str(d.current_app_id);
  t.key("currentAppName").opt_str(d.current_app_name);
  t.key("currentCategory").opt_str(d.current_category);
  t.key("currentActivityCategory").opt_str(d.current_activity_category);
  t.key("isAfk").boolean(d.is_afk);
  t.key("idleSec").integer(d.idle_sec);
  t.key("todayActiveSec").integer(d.today_active_sec);
  t.key("todayFocusSec").integer(d.today_focus_sec);
  t.key("todayNeutralSec").integer(d.today_neutral_sec);
  t.key("todayDistractSec").integer(d.today_distract_sec);
  t.key("todayAfkSec").integer(d.today_afk_sec);
  t.key("unrecordedSec").integer(d.unrecorded_sec);
  t.key("comparison");
  if (d.comparison) {
    Text c(out);
    c.begin();
    c.key("activeSec").integer(d.comparison->active_sec);
    c.key("focusSec").integer(d.comparison->focus_sec);
    c.key("afkSec").integer(d.comparison->afk_sec);
    if (d.comparison->active_change_pct) c.key("activeChangePct").number(*d.comparison->active_change_pct);
    else c.key("activeChangePct").out() += "null";
    c.end();
  } else {
    out += "null";
  }
  t.key("apps");
  out += '[';
  for (std::size_t i = 0; i < d.apps.size(); ++i) {
    if (i > 0) out += ',';
    const auto& a = d.apps[i];
    Text e(out);
    e.begin();
    e.key("appId").str(a.app_id);
    e.key("appName").str(a.app_name);
    e.key("category").str(a.category);
    e.key("totalSec").integer(a.total_sec);
    e.key("sharePct").number(a.share_pct);
    e.key("sessionCount").integer(a.session_count);
    e.key("lastSeenAt").integer(a.last_seen_at);
    e.key("activityCategory").str(a.activity_category);
    e.end();
  }
  out += ']';
  t.key("categories");
  out += '[';
  for (std::size_t i = 0; i < d.categories.size(); ++i) {
    if (i > 0) out += ',';
    const auto& c = d.categories[i];
    Text e(out);
    e.begin();
    e.key("category").str(c.category);
    e.key("totalSec").integer(c.total_sec);
    e.key("sharePct").number(c.share_pct);
    e.end();
  }
  out += ']';
  t.key("timeline");
  list(t, d.timeline, [](Text& w, const ScreenTimelineSegmentDto& s) {
    Text e(w.out());
    segment(e, s);
  });
  t.end();
  return out;
}

}  // namespace tesmo::screen_activity
