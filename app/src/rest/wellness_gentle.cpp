#include "rest/wellness_gentle.hpp"

#include <chrono>
#include <cmath>
#include <exception>
#include <limits>
#include <thread>

#include "notify/reminders.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/events.hpp"
#include "runtime/thread_name.hpp"

namespace tesmo::wellness {

namespace {

std::uint32_t add_saturating(std::uint32_t value, std::uint32_t more) {
  return value > std::numeric_limits<std::uint32_t>::max() - more ? std::numeric_limits<std::uint32_t>::max()
                                                                   : value + more;
}

}  // namespace

std::string due_body(std::string_view title) {
  return "\u201c" + std::string(title) + "\u201d is due. Open Tasks from the Tesmo tray icon.";
}

std::string stalled_body(std::string_view title) {
  return "\u201c" + std::string(title) + "\u201d is still waiting. Open Tasks from the Tesmo tray icon.";
}

std::optional<std::string> first_open_task_title(tesmo_core::store::Store& store) {
  auto tasks = store.list_tasks();
  if (!tasks) return std::nullopt;
  for (const auto& task : *tasks) {
    if (task.status != tesmo_core::TaskStatus::Completed) return task.title;
  }
  return std::nullopt;
}

GentleThread::GentleThread(SharedState& state, Platform platform, SharedFlag reset)
    : state_(&state), core_(state.core), platform_(platform), shutdown_(state.shutdown), reset_(std::move(reset)) {
  // The flag object is shared and never replaced, so it is read without the lock from here on.
  if (auto guard = core_->lock()) timer_flag_ = (*guard)->timer_running_flag;
}

void GentleThread::run() {
  while (!shutdown_->load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::seconds(kBeatSec));
    if (shutdown_->load(std::memory_order_acquire)) break;
    try {
      beat();
    } catch (const std::exception& e) {
      platform_.console.write(std::string("Tesmo wellness reminder error: ") + e.what() + "\n");
    } catch (...) {
      platform_.console.write("Tesmo wellness reminder error: unknown failure\n");
    }
  }
}

void GentleThread::beat() {
  return_snoozed();

  if (reset_ && reset_->exchange(false)) {
    counters_ = Counters{0, 0, 0, 0, kCooldownAfterSleepSec};
    return;
  }

  WellnessConfigDto config;
  {
    auto guard = core_->lock();
    if (!guard) {
      due_raised_ = false;
      return;
    }
    config = (*guard)->wellness_config;
  }
  if (!config.enabled) {
    due_raised_ = false;
    return;
  }
  if (due_task(config.todo_remind)) return;

  // Away: the presence counted so far is dropped (the cool-down stands).
  auto idle = platform_.idle.seconds_since_input();
  if (idle && std::isfinite(*idle) && *idle >= 0 && static_cast<std::uint64_t>(*idle) >= kAwaySec) {
    counters_.eye = counters_.water = counters_.breathe = counters_.task = 0;
    return;
  }
  counters_.eye = add_saturating(counters_.eye, kBeatSec);
  counters_.water = add_saturating(counters_.water, kBeatSec);
  counters_.breathe = add_saturating(counters_.breathe, kBeatSec);
  counters_.task = add_saturating(counters_.task, kBeatSec);
  if (counters_.cooldown > kBeatSec) {
    counters_.cooldown -= kBeatSec;
    return;
  }
  choose(config);
}

// Due snoozed notices move to the pending list, with new ids, and both lists are written in one transaction
// before either changes in memory: a closed store or a failed write leaves them snoozed for a later beat, so
// none is lost. Runs whether the reminders are on or not.
void GentleThread::return_snoozed() {
  auto now = wall_now(platform_.clocks);
  if (!now) return;
  auto guard = core_->lock();
  if (!guard) return;
  AppCore& app = **guard;
  std::vector<SnoozedWellnessNotice> staying;
  std::vector<WellnessNotice> due;
  for (const auto& notice : app.snoozed_wellness_notices) {
    if (notice.deliver_at > now->seconds()) {
      staying.push_back(notice);
    } else {
      due.push_back(WellnessNotice{tesmo_core::Uuid::generate_v4().text(), notice.kind, notice.title, notice.body});
    }
  }
  if (due.empty()) return;
  auto pending = app.wellness_notices;
  pending.insert(pending.end(), due.begin(), due.end());
  auto pending_text = encode_wellness_notices(pending);
  auto staying_text = encode_snoozed_wellness_notices(staying);
  bool saved = false;
  if (pending_text && staying_text && app.store) {
    saved = app.store
                ->set_metadata_entries({{std::string(kWellnessNoticesKey), *pending_text},
                                        {std::string(kSnoozedWellnessNoticesKey), *staying_text}})
                .has_value();
  }
  if (!saved) {
    guard->unlock();
    platform_.console.write("Tesmo could not save wellness reminder\n");
    return;
  }
  app.wellness_notices = std::move(pending);
  app.snoozed_wellness_notices = std::move(staying);
  const bool notification_on = app.reminder_system_notification_enabled;
  const bool sound_on = app.reminder_sound_enabled;
  std::function<void()> redraw = state_->take_tray_redraw ? state_->take_tray_redraw(app) : std::function<void()>{};
  guard->unlock();
  if (redraw) redraw();
  notify_windows(platform_.events);
  for (const auto& notice : due) {
    (void)post_reminder_route(platform_, notice.kind, notice.title, notice.body, notification_on, sound_on);
  }
}

bool GentleThread::due_task(bool todo_remind) {
  if (!todo_remind) {
    due_raised_ = false;
    return false;
  }
  auto now = wall_now(platform_.clocks);
  if (!now) {
    due_raised_ = false;
    return false;
  }
  std::optional<tesmo_core::DueReminder> due;
  {
    auto guard = core_->lock();
    if (!guard || !(*guard)->store) return false;
    auto next = (*guard)->store->next_due_reminder(*now);
    if (!next) return false;
    if (!*next) {
      due_raised_ = false;
      return false;
    }
    due = std::move(**next);
  }
  if (due_raised_ && due_task_id_ == due->task_id && due_revision_ == due->due_revision) return false;
  if (queue_reminder(platform_, state_, "todo", kDueTitle, due_body(due->title))) {
    notify_windows(platform_.events);
    due_raised_ = true;
    due_task_id_ = due->task_id;
    due_revision_ = due->due_revision;
  }
  return true;
}

void GentleThread::choose(const WellnessConfigDto& config) {
  auto reached = [](std::uint32_t counted, std::uint32_t minutes) {
    return minutes != 0 && static_cast<std::uint64_t>(counted) >= static_cast<std::uint64_t>(minutes) * 60;
  };
  if (reached(counters_.eye, config.eye_rest_min)) {
    (void)queue_reminder(platform_, state_, "eye", kEyeTitle, kEyeBody);
    counters_.eye = 0;
    counters_.cooldown = kCooldownAfterReminderSec;
    return;
  }
  if (reached(counters_.water, config.water_min)) {
    (void)queue_reminder(platform_, state_, "water", kWaterTitle, kWaterBody);
    counters_.water = 0;
    counters_.cooldown = kCooldownAfterReminderSec;
    return;
  }
  if (reached(counters_.breathe, config.breathe_min)) {
    deliver_reminder(platform_, state_, "breathe", kBreatheTitle, kBreatheBody);
    counters_.breathe = 0;
    counters_.cooldown = kCooldownAfterReminderSec;
    return;
  }
  const bool timer_running = timer_flag_ && timer_flag_->load(std::memory_order_relaxed);
  if (config.todo_remind && counters_.task >= kStalledTaskSec && !timer_running) {
    std::optional<std::string> title;
    {
      auto guard = core_->lock();
      if (guard && (*guard)->store) title = first_open_task_title(*(*guard)->store);
    }
    counters_.task = 0;
    if (!title) {
      counters_.cooldown = 0;
      return;
    }
    (void)queue_reminder(platform_, state_, "todo", kStalledTitle, stalled_body(*title));
    counters_.cooldown = kCooldownAfterReminderSec;
    return;
  }
  counters_.cooldown = 0;
}

bool start_gentle_thread(SharedState& state, Platform platform, SharedFlag reset) {
  try {
    auto thread = std::make_shared<GentleThread>(state, platform, std::move(reset));
    std::thread([thread] {
      set_current_thread_name("tesmo-wellness-gentle");
      thread->run();
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesmo::wellness
