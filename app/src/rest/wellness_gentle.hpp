#pragma once
// "tesmo-wellness-gentle": every 30 seconds it brings back snoozed reminders that are due, then (while the
// reminders are on) raises the reminder of a task that fell due, and counts the person's presence towards the
// eye, water, breathing and stalled-task reminders, at most one of them per beat and no sooner than 480 s after
// the last. Sleep or wake starts the counting again with a 120 s cool-down; 120 s without input resets it.
//
// It never shows anything itself: reminders go to the shell's delivery, which stores them in the pending list.
// It takes the AppCore lock briefly and never while it hands a reminder over (the delivery locks it itself).

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "ports/platform.hpp"
#include "runtime/app_core.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo::wellness {

// The texts the thread puts on its reminders, used as they stand ("trigger_wellness_reminder" looks the first
// three up in the interface language).
inline constexpr std::string_view kEyeTitle = "Eye rest · 20 sec";
inline constexpr std::string_view kEyeBody = "Look 6 meters away for 20 seconds and blink slowly.";
inline constexpr std::string_view kWaterTitle = "Gentle hydration reminder";
inline constexpr std::string_view kWaterBody = "Take a sip of warm water and refresh your focus.";
inline constexpr std::string_view kBreatheTitle = "Take a deep breath";
inline constexpr std::string_view kBreatheBody = "Inhale 4s · Hold 2s · Exhale 6s. Let your shoulders drop.";
inline constexpr std::string_view kDueTitle = "Task due reminder";
inline constexpr std::string_view kStalledTitle = "Gentle task reminder";
inline constexpr std::string_view kStalledTemplate = "“{title}” is still waiting. Open Tasks from the Tesmo tray icon.";

// "“" + title + "” is due. Open Tasks from the Tesmo tray icon."
std::string due_body(std::string_view title);
// "“" + title + "” is still waiting. Open Tasks from the Tesmo tray icon."
std::string stalled_body(std::string_view title);

inline constexpr std::uint32_t kBeatSec = 30;
inline constexpr std::uint32_t kCooldownAfterReminderSec = 480;
inline constexpr std::uint32_t kCooldownAfterSleepSec = 120;
inline constexpr std::uint64_t kAwaySec = 120;
inline constexpr std::uint32_t kStalledTaskSec = 5400;

// The title of the first task, in the store's order, that is not completed (pending, in progress and cancelled
// all count); nothing when there is none or the list cannot be read.
std::optional<std::string> first_open_task_title(tesmo_core::store::Store& store);

class GentleThread {
 public:
  // `reset` is raised by the sleep and wake observers; only this thread clears it.
  GentleThread(SharedState& state, Platform platform, SharedFlag reset);

  // The loop: sleep 30 s, one beat, until the shutdown flag is seen. Never throws.
  void run();
  // One beat without the sleep.
  void beat();

  // The thread's own state, for tests.
  struct Counters {
    std::uint32_t eye = 0;
    std::uint32_t water = 0;
    std::uint32_t breathe = 0;
    std::uint32_t task = 0;
    std::uint32_t cooldown = 0;
  };
  const Counters& counters() const { return counters_; }
  bool due_raised() const { return due_raised_; }

 private:
  void return_snoozed();
  // True when the beat ends here (a due reminder was raised or tried).
  bool due_task(bool todo_remind);
  void choose(const WellnessConfigDto& config);

  SharedState* state_;
  std::shared_ptr<Guarded<AppCore>> core_;
  Platform platform_;
  SharedFlag shutdown_;
  SharedFlag reset_;
  SharedFlag timer_flag_;
  Counters counters_;
  bool due_raised_ = false;
  std::optional<tesmo_core::Uuid> due_task_id_;
  std::int64_t due_revision_ = 0;
};

// Starts "tesmo-wellness-gentle" detached; it keeps what it uses alive and ends at the shutdown flag. False when
// the thread could not be started.
bool start_gentle_thread(SharedState& state, Platform platform, SharedFlag reset);

}  // namespace tesmo::wellness
