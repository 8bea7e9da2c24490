#pragma once
// The screen tracker: turns samples of the frontmost application, taken every two seconds, into stored
// screen-activity intervals. It keeps the tracking switch, the privacy pause, the excluded applications and the
// open run of samples the next one may extend; the intervals themselves go to the store. Only an application's
// id and name, its two classifications and whether the person was idle are ever kept: never a window title,
// document or URL.
//
// One tracker lives in AppCore; every operation runs with the AppCore lock held.

#include <cstdint>
#include <expected>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ports/clocks.hpp"
#include "ports/frontmost_app.hpp"
#include "ports/graphics_session.hpp"
#include "ports/idle_time.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo::screen_activity {

using tesmo_core::ActivityCategory;
using tesmo_core::Category;

// The pause deadline of a pause without an end (restored at start-up, or turned so by a wall-clock jump).
inline constexpr std::int64_t kOpenEndedPause = std::numeric_limits<std::int64_t>::max();
// Idle seconds from which a sample counts as away from the keyboard.
inline constexpr std::uint64_t kAfkSeconds = 180;
inline constexpr std::size_t kMaxExcludedApps = 200;
inline constexpr std::size_t kMaxAppTextBytes = 512;

inline constexpr std::string_view kTrackingEnabledKey = "screen_tracking_enabled";
inline constexpr std::string_view kPrivacyPauseKey = "screen_privacy_pause";
inline constexpr std::string_view kExcludedAppsKey = "screen_excluded_apps";

// The last accepted sample, which the next one may extend into a stored interval.
struct LiveSample {
  Category category = Category::Neutral;
  ActivityCategory activity_category = ActivityCategory::Other;
  std::string app_id;    // as the system reported it (not trimmed)
  std::string app_name;  // as the system reported it (not trimmed)
  std::uint64_t idle_sec = 0;
  bool is_afk = false;
};

// What one sample asks of the system. The continuous clock (it keeps counting through suspend) times a privacy
// pause, so a pause that spans a suspend still ends when its minutes have passed, and a wall-clock jump still
// cannot end it early.
struct ScreenProbes {
  GraphicsSession& session;
  FrontmostAppSource& frontmost;
  IdleTime& idle;
  Clocks& clocks;
};

// Nanoseconds of the continuous clock (CLOCK_BOOTTIME on Linux).
std::uint64_t continuous_ns(Clocks& clocks);

struct ScreenStatusDto;
struct ScreenKnownAppDto;
struct ScreenReportRead;

class ScreenTracker {
 public:
  // ---- the switch, the pause, the exclusions
  // Nothing if unchanged; otherwise switches, breaks continuity and, when switching off, forgets that an
  // excluded application was frontmost. Writes no setting.
  void set_enabled(bool on);
  // "screen_privacy_pause" = "1" while a pause is set, else "0".
  std::expected<void, std::string> persist_pause(tesmo_core::store::Store& store) const;
  // A stored flag other than exactly "0" comes back as an open-ended pause; no row changes nothing.
  std::expected<void, std::string> restore_pause(tesmo_core::store::Store& store);
  // 0 ends any pause; otherwise a timed pause of at most 1440 minutes from `now`, anchored on the continuous
  // clock at `anchor_ns`. Always breaks continuity; persists nothing.
  void pause_for_minutes(std::uint32_t minutes, std::int64_t now, std::uint64_t anchor_ns);
  // Normalises and stores the list, then takes it; a failed write leaves the tracker as it was.
  std::expected<void, std::string> set_excluded_apps(tesmo_core::store::Store& store,
                                                     const std::vector<std::string>& app_ids);
  std::expected<void, std::string> restore_exclusions(tesmo_core::store::Store& store);

  // ---- sampling
  // One sample; true only when an interval was stored by this call.
  bool poll_and_record(tesmo_core::store::Store& store, std::int64_t now, const ScreenProbes& probes);
  // A new run starts with the next sample.
  void break_continuity();

  // ---- reports (screen_report.cpp)
  // The status and report of one period named by `scope`; never fails (a failed read shows as stage "failed").
  ScreenStatusDto build_dto_for_scope(tesmo_core::store::Store& store, std::int64_t now, std::string_view scope) const;
  // The same report in two steps, so that only the reading needs the AppCore lock: this reads the tracker's state,
  // the period's rows and the previous period's sums; finish_report (screen_report.hpp) builds the status from
  // them without the lock or the store.
  ScreenReportRead read_report_for_scope(tesmo_core::store::Store& store, std::int64_t now,
                                         std::string_view scope) const;

  // ---- state, read by the reports and the tray
  bool enabled = false;
  std::optional<std::int64_t> pause_deadline;
  std::optional<std::int64_t> pause_started_at;
  std::optional<std::uint64_t> pause_anchor;  // continuous-clock nanoseconds; absent for an open-ended pause
  std::optional<std::int64_t> last_sample_at;
  std::optional<LiveSample> live_sample;
  std::vector<std::string> excluded_app_ids;
  tesmo_core::Uuid continuity_id = tesmo_core::Uuid::generate_v4();
  bool session_active = true;
  bool storage_failed = false;
  bool frontmost_excluded = false;

 private:
  void give_up();
  bool is_excluded(std::string_view app_id) const;
  // Everything of a report but its rows: the period, the live fields, the stage.
  ScreenReportRead report_frame(tesmo_core::store::Store& store, std::int64_t now, std::string_view scope) const;
};

// The productivity verdict on an application: a stored rule first, then the built-in focus list, else neutral.
Category resolve_category(tesmo_core::store::Store& store, std::string_view app_id);
// The activity category of an id from the keyword table alone ("other" when no keyword matches).
ActivityCategory keyword_activity_category(std::string_view app_id);
// The stored rule's activity category, else the keyword table's.
ActivityCategory resolve_activity_category(tesmo_core::store::Store& store, std::string_view app_id);
// Trimmed, 1 to 512 bytes, first spelling of ids equal up to ASCII case, at most 200, order kept.
std::vector<std::string> normalize_app_ids(const std::vector<std::string>& app_ids);
// Byte equality with ASCII letters folded (same length required).
bool ascii_iequal(std::string_view a, std::string_view b);

}  // namespace tesmo::screen_activity
