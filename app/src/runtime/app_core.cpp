#include "runtime/app_core.hpp"

#include <sys/stat.h>

#include <cerrno>

#include <fmt/format.h>

#include "focus/model/focus_lifecycle.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/local_trace.hpp"
#include "runtime/sleep_observer.hpp"

namespace tesmo {

namespace store = tesmo_core::store;
namespace timer = tesmo_core::timer;

namespace {

// Creates the folder and its missing ancestors. The ancestors get the usual mode under the user's umask; the
// data folder itself is owner-only: it holds the user's database, and one re-created while the program runs must
// not come back readable by others.
bool make_folder(const std::filesystem::path& folder, mode_t mode) {
  std::error_code ec;
  if (std::filesystem::is_directory(folder, ec)) return true;
  std::filesystem::path parent = folder.parent_path();
  if (!parent.empty() && parent != folder && !make_folder(parent, 0777)) return false;
  if (::mkdir(folder.c_str(), mode) == 0) return true;
  return errno == EEXIST && std::filesystem::is_directory(folder, ec);
}

}  // namespace

AppCore::AppCore(std::filesystem::path path, Clocks& clocks, Console& console)
    : db_path(std::move(path)), clocks_(&clocks), console_(&console) {
  timebase_ = clocks.timebase();
  if (timebase_ && timebase_->denom == 0) timebase_.reset();
  clock_origin_ticks = clocks.monotonic_ticks();
}

std::uint64_t AppCore::monotonic_ns_since_origin() {
  std::uint64_t now = clocks_->monotonic_ticks();
  std::uint64_t ticks = now > clock_origin_ticks ? now - clock_origin_ticks : 0;
  // Without a timebase the ticks are taken as nanoseconds, as they are on Linux.
  return timebase_ ? ticks_to_ns(ticks, *timebase_).value_or(ticks) : ticks;
}

std::uint64_t AppCore::sample_timer_clock() {
  std::uint64_t word = wake_word->load(std::memory_order_acquire);
  std::uint64_t generation = sleep_observer::wake_generation(word);
  std::optional<std::uint64_t> suspended = suspended_reader_.read(*clocks_);
  std::uint64_t mono = monotonic_ns_since_origin();
  if (generation != last_wake_generation) {
    last_wake_generation = generation;
    // No screen interval may span a sleep.
    screen_tracker.break_continuity();
  }
  if (local_trace::enabled()) {
    auto wall = wall_seconds(*clocks_);
    local_trace::event("clock_sample",
                       fmt::format("mono_ns={} sleep_ns={} epoch={} wall={}", mono, local_trace::optional_text(suspended),
                                   generation,
                                   local_trace::optional_text(wall ? std::optional<std::int64_t>(*wall) : std::nullopt)));
  }
  timer::SleepSample sample{suspended, generation};
  focus_lifecycle::observe_clock_sample(focus_timer, pomodoro, sample, mono);
  return mono;
}

bool AppCore::timer_running() const { return focus_lifecycle::running(focus_timer, pomodoro); }

void AppCore::refresh_timer_running_flag() { timer_running_flag->store(timer_running(), std::memory_order_relaxed); }

std::expected<store::Store*, std::string> AppCore::ensure_open() {
  if (store) return &*store;
  auto opened = open_store();
  if (!opened) return std::unexpected(opened.error());
  store = std::move(**opened);
  // The switches were just read, and a change the watcher saw while the store was closed waits for it.
  clipboard_wake->notify();
  return &*store;
}

// The open itself: private folders, the store in the report zone, the default project, the settings and the
// recoveries. The store lives in a local until every step succeeded, so any failure closes it.
std::expected<std::optional<store::Store>, std::string> AppCore::open_store() {
  std::filesystem::path folder = db_path.parent_path();
  if (folder.empty()) return std::unexpected(std::string(kStorageUnavailable));
  if (!make_folder(folder, 0700)) {
    console_->write("Tesmo could not prepare local storage\n");
    open_error_code = "storage_dir_unavailable";
    return std::unexpected(std::string(kStorageUnavailable));
  }
  auto zone = tesmo_core::time::ReportZone::find(kAppReportZone);
  auto opened = zone ? store::Store::open(db_path, *zone)
                     : tesmo_core::Result<store::Store>(std::unexpected(tesmo_core::Error::invalid("report zone")));
  if (!opened) {
    console_->write("Tesmo could not open database\n");
    open_error_code = "database_open_failed";
    return std::unexpected(std::string(kStorageUnavailable));
  }
  std::optional<store::Store> db(std::move(*opened));

  auto now = wall_now(*clocks_);
  if (!now) return std::unexpected(now.error());
  if (auto project = db->ensure_default_project(*now); !project) return std::unexpected(map_core_err(project.error()));

  MetadataReader read = [&db](std::string_view key) -> std::optional<std::string> {
    auto value = db->get_metadata(key);
    if (!value) return std::nullopt;  // a read error counts as a missing key
    return *value;
  };
  static_cast<AppSettings&>(*this) = load_app_settings(read);
  // Structured settings: a value that does not parse falls back to its default as a whole.
  wellness_config = wellness_config_or_default(read("wellness_config"));
  wellness_notices = wellness_notices_or_empty(read("wellness_notices"));
  snoozed_wellness_notices = snoozed_wellness_notices_or_empty(read("snoozed_wellness_notices"));
  rest_preferences = rest::preferences_or_default(read(rest::kPreferencesKey));

  if (auto recovered = rest::Session::recover(*db); !recovered) {
    rest_recovery_error = recovered.error();
    console_->write(fmt::format("Tesmo rest recovery is pending: {}\n", recovered.error()));
  } else {
    rest_recovery_error.reset();
  }

  // The screen tracker: the switch, a stored pause (which comes back open-ended), the exclusions. A failed pause
  // read leaves the tracker paused, so nothing is recorded that the person may have paused.
  bool tracking = setting_is_one(read(screen_activity::kTrackingEnabledKey));
  if (auto restored = screen_tracker.restore_pause(*db); !restored) {
    screen_tracker.pause_deadline = screen_activity::kOpenEndedPause;
    screen_tracker.pause_started_at = 0;
    screen_tracker.pause_anchor.reset();
    return std::unexpected(restored.error());
  }
  if (auto restored = screen_tracker.restore_exclusions(*db); !restored) return std::unexpected(restored.error());
  screen_tracker.set_enabled(tracking);
  screen_tracking_flag->store(tracking, std::memory_order_relaxed);

  clipboard_enabled_flag->store(setting_is_one(read("clipboard_enabled")), std::memory_order_relaxed);
  clipboard_paused_flag->store(setting_is_one(read("clipboard_paused")), std::memory_order_relaxed);
  auto u32_or = [&](std::string_view key, std::uint32_t fallback) {
    auto text = read(key);
    return text ? parse_u32_setting(*text).value_or(fallback) : fallback;
  };
  (void)db->prune_clipboard(*now, u32_or("clipboard_retention_days", 7), u32_or("clipboard_max_items", 200));

  if (auto focus = focus_lifecycle::open(focus_timer, pomodoro, *db, *now); !focus) {
    if (const auto* error = std::get_if<tesmo_core::Error>(&focus.error())) return std::unexpected(map_core_err(*error));
    return std::unexpected(std::get<std::string>(focus.error()));
  }

  open_error_code.reset();
  refresh_timer_running_flag();
  return db;
}

SharedState::SharedState(std::filesystem::path db_path, Clocks& clocks, Console& console)
    : core(std::make_shared<Guarded<AppCore>>(std::move(db_path), clocks, console)) {}

std::expected<CoreLock, std::string> lock_core(SharedState& state) {
  auto guard = state.core->lock();
  if (!guard) return std::unexpected(lock_failure_to_storage_unavailable(guard.error()));
  return CoreLock(std::move(*guard));
}

}  // namespace tesmo
