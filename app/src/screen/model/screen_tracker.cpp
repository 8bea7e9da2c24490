#include "screen/model/screen_tracker.hpp"

#include <array>
#include <cmath>

#include "json/text.hpp"

namespace tesmo::screen_activity {

namespace {

using tesmo_core::time::Interval;
using tesmo_core::time::Timestamp;

constexpr std::string_view kStorageError = "storage_error";

std::unexpected<std::string> storage_error() { return std::unexpected(std::string(kStorageError)); }

std::int64_t saturating_sub(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<std::int64_t>::max()
                                                       : std::numeric_limits<std::int64_t>::min();
  return out;
}

std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<std::int64_t>::min()
                                                       : std::numeric_limits<std::int64_t>::max();
  return out;
}

// The system's own login screen is never anyone's screen time.
constexpr std::string_view kLoginWindowId = "com.apple.loginwindow";

bool blank(std::string_view text) { return trim_unicode_space(text).empty(); }

struct KeywordRow {
  ActivityCategory::Value category;
  std::array<std::string_view, 11> keywords;
  std::size_t count;
};

// Rows are tried in this order and keywords left to right; the first substring hit decides.
constexpr std::array<KeywordRow, 8> kKeywordTable{{
    {ActivityCategory::Development,
     {"xcode", "vscode", "jetbrains.", "terminal", "iterm", "warp", "ghostty", "kitty", "alacritty", "zed", "codex"},
     11},
    {ActivityCategory::Design, {"figma", "sketch", "affinity", "adobe", "pixelmator", "canva"}, 6},
    {ActivityCategory::Learning,
     {"kindle", "books", "coursera", "udemy", "anki", "marginnote", "readwise", "obsidian"},
     8},
    {ActivityCategory::Communication,
     {"slack", "discord", "wechat", "telegram", "zoom", "teams", "facetime", "messages", "mail"},
     9},
    {ActivityCategory::Browsing, {"safari", "chrome", "firefox", "arc", "edge", "browser"}, 6},
    {ActivityCategory::Entertainment,
     {"spotify", "music", "netflix", "youtube", "steam", "vlc", "iina", "podcast"},
     8},
    {ActivityCategory::System, {"finder", "systemsettings", "activitymonitor", "utilities"}, 4},
    {ActivityCategory::Work,
     {"pages", "numbers", "keynote", "word", "excel", "powerpoint", "notion", "wonderpen"},
     8},
}};

constexpr std::array<std::string_view, 2> kFocusPrefixes{"com.jetbrains.", "com.apple.dt.xcode"};
constexpr std::array<std::string_view, 23> kFocusIds{
    "notion.id",
    "com.linear",
    "dev.zed.zed",
    "md.obsidian",
    "org.alacritty",
    "com.openai.codex",
    "com.figma.desktop",
    "com.apple.preview",
    "abnerworks.typora",
    "com.apple.terminal",
    "net.shinyfrog.bear",
    "com.microsoft.vscode",
    "dev.warp.warp-stable",
    "net.kovidgoyal.kitty",
    "com.googlecode.iterm2",
    "com.mitchellh.ghostty",
    "com.apple.iwork.pages",
    "com.apple.iwork.keynote",
    "com.apple.iwork.numbers",
    "com.bohemiancoding.sketch3",
    "com.microsoft.vscodeinsiders",
    "com.todesktop.230313mzl4w4u92",
    "com.anthropic.claudefordesktop",
};

}  // namespace

std::uint64_t continuous_ns(Clocks& clocks) {
  const std::uint64_t ticks = clocks.continuous_ticks();
  auto base = clocks.timebase();
  if (!base || base->denom == 0) return ticks;
  unsigned __int128 ns = static_cast<unsigned __int128>(ticks) * base->numer / base->denom;
  return ns > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                        : static_cast<std::uint64_t>(ns);
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (fold(a[i]) != fold(b[i])) return false;
  }
  return true;
}

ActivityCategory keyword_activity_category(std::string_view app_id) {
  const std::string lower = ascii_lower(app_id);
  for (const auto& row : kKeywordTable) {
    for (std::size_t i = 0; i < row.count; ++i) {
      if (lower.find(row.keywords[i]) != std::string::npos) return row.category;
    }
  }
  return ActivityCategory::Other;
}

Category resolve_category(tesmo_core::store::Store& store, std::string_view app_id) {
  if (auto stored = store.app_category(app_id); stored && *stored) return **stored;
  const std::string lower = ascii_lower(app_id);
  for (auto prefix : kFocusPrefixes) {
    if (lower.starts_with(prefix)) return Category::Focus;
  }
  for (auto id : kFocusIds) {
    if (lower == id) return Category::Focus;
  }
  return Category::Neutral;
}

ActivityCategory resolve_activity_category(tesmo_core::store::Store& store, std::string_view app_id) {
  if (auto stored = store.app_activity_category(app_id); stored && *stored) return **stored;
  return keyword_activity_category(app_id);
}

std::vector<std::string> normalize_app_ids(const std::vector<std::string>& app_ids) {
  std::vector<std::string> kept;
  for (const auto& entry : app_ids) {
    if (kept.size() >= kMaxExcludedApps) break;
    std::string_view trimmed = trim_unicode_space(entry);
    if (trimmed.empty() || trimmed.size() > kMaxAppTextBytes) continue;
    bool seen = false;
    for (const auto& k : kept) {
      if (ascii_iequal(k, trimmed)) {
        seen = true;
        break;
      }
    }
    if (!seen) kept.emplace_back(trimmed);
  }
  return kept;
}

void ScreenTracker::break_continuity() {
  continuity_id = tesmo_core::Uuid::generate_v4();
  last_sample_at.reset();
  live_sample.reset();
}

void ScreenTracker::give_up() {
  session_active = false;
  break_continuity();
}

bool ScreenTracker::is_excluded(std::string_view app_id) const {
  for (const auto& excluded : excluded_app_ids) {
    if (ascii_iequal(excluded, app_id)) return true;
  }
  return false;
}

void ScreenTracker::set_enabled(bool on) {
  if (enabled == on) return;
  enabled = on;
  break_continuity();
  if (!on) frontmost_excluded = false;
}

std::expected<void, std::string> ScreenTracker::persist_pause(tesmo_core::store::Store& store) const {
  if (!store.set_metadata(kPrivacyPauseKey, pause_deadline ? "1" : "0")) return storage_error();
  return {};
}

std::expected<void, std::string> ScreenTracker::restore_pause(tesmo_core::store::Store& store) {
  auto value = store.get_metadata(kPrivacyPauseKey);
  if (!value) return storage_error();
  if (*value && **value != "0") {
    pause_deadline = kOpenEndedPause;
    pause_started_at = 0;
    pause_anchor.reset();
  }
  return {};
}

void ScreenTracker::pause_for_minutes(std::uint32_t minutes, std::int64_t now, std::uint64_t anchor_ns) {
  if (minutes == 0) {
    pause_deadline.reset();
    pause_started_at.reset();
    pause_anchor.reset();
  } else {
    const std::int64_t m = std::min<std::uint32_t>(minutes, 1440);
    pause_deadline = saturating_add(now, 60 * m);
    pause_started_at = now;
    pause_anchor = anchor_ns;
  }
  break_continuity();
}

std::expected<void, std::string> ScreenTracker::set_excluded_apps(tesmo_core::store::Store& store,
                                                                  const std::vector<std::string>& app_ids) {
  std::vector<std::string> list = normalize_app_ids(app_ids);
  std::string text;
  try {
    text = nlohmann::json(list).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (...) {
    return storage_error();
  }
  if (!store.set_metadata(kExcludedAppsKey, text)) return storage_error();
  excluded_app_ids = std::move(list);
  frontmost_excluded = false;
  break_continuity();
  return {};
}

std::expected<void, std::string> ScreenTracker::restore_exclusions(tesmo_core::store::Store& store) {
  auto value = store.get_metadata(kExcludedAppsKey);
  if (!value) return storage_error();
  std::vector<std::string> list;
  if (*value) {
    // Lenient, as every stored structure is read: anything but an array of strings is an empty list.
    nlohmann::json parsed = nlohmann::json::parse(**value, nullptr, false);
    if (parsed.is_array()) {
      bool all_strings = true;
      for (const auto& item : parsed) all_strings = all_strings && item.is_string();
      if (all_strings) {
        for (const auto& item : parsed) list.push_back(item.get<std::string>());
      }
    }
  }
  excluded_app_ids = normalize_app_ids(list);
  return {};
}

bool ScreenTracker::poll_and_record(tesmo_core::store::Store& store, std::int64_t now, const ScreenProbes& probes) {
  if (!enabled) return false;

  if (pause_deadline) {
    if (!pause_anchor) return false;
    const std::int64_t start = pause_started_at.value_or(now);
    const std::uint64_t boot = continuous_ns(probes.clocks);
    const std::int64_t elapsed =
        boot > *pause_anchor ? static_cast<std::int64_t>((boot - *pause_anchor) / 1'000'000'000ULL) : 0;
    const std::int64_t wall = saturating_sub(now, start);
    if (std::llabs(saturating_sub(wall, elapsed)) > 2) {
      pause_deadline = kOpenEndedPause;
      pause_anchor.reset();
      return false;
    }
    if (elapsed < saturating_sub(*pause_deadline, start)) return false;
    pause_deadline.reset();
    pause_started_at.reset();
    pause_anchor.reset();
    break_continuity();
  }

  if (!probes.session.usable()) {
    give_up();
    return false;
  }
  std::optional<FrontmostApp> app = probes.frontmost.frontmost();
  if (!app || blank(app->app_id) || blank(app->name) || app->app_id == kLoginWindowId ||
      app->app_id.size() > kMaxAppTextBytes ||
      app->name.size() > kMaxAppTextBytes) {
    give_up();
    return false;
  }
  std::optional<double> idle = probes.idle.seconds_since_input();
  if (!idle || !std::isfinite(*idle) || *idle < 0.0) {
    give_up();
    return false;
  }
  const std::uint64_t idle_sec =
      *idle >= 1.8e19 ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(std::floor(*idle));
  const bool is_afk = idle_sec >= kAfkSeconds;
  session_active = true;

  if (is_excluded(app->app_id)) {
    frontmost_excluded = true;
    break_continuity();
    return false;
  }
  frontmost_excluded = false;

  LiveSample sample{resolve_category(store, app->app_id), resolve_activity_category(store, app->app_id),
                    std::move(app->app_id), std::move(app->name), idle_sec, is_afk};

  bool stored = false;
  const bool extends = last_sample_at && live_sample && now - *last_sample_at >= 1 && now - *last_sample_at <= 3 &&
                       live_sample->app_id == sample.app_id && live_sample->is_afk == sample.is_afk &&
                       live_sample->category == sample.category &&
                       live_sample->activity_category == sample.activity_category;
  if (extends) {
    auto interval = Interval::create(*last_sample_at, now);
    auto stamp = Timestamp::create(now);
    if (interval && stamp) {
      tesmo_core::activity::ActivitySample slice{*interval,        continuity_id,       sample.app_id,
                                                 sample.app_name,  sample.category,     sample.activity_category,
                                                 sample.is_afk};
      if (!store.record_activity(slice, *stamp)) {
        storage_failed = true;
        break_continuity();
        return false;
      }
      storage_failed = false;
      stored = true;
    }
  } else {
    continuity_id = tesmo_core::Uuid::generate_v4();
  }
  last_sample_at = now;
  live_sample = std::move(sample);
  return stored;
}

}  // namespace tesmo::screen_activity
