#pragma once
// The island's window and its passes. build_window makes the "island" window with the stored switch and
// material; a pass (on the main thread) computes the geometry from the screens, places the window and its
// backdrop, shows or hides it, tells the island's page when the geometry changed and tracks the pointer: over
// the island (only then the window takes the pointer), in the menu-bar strip beside it (the island yields), or a
// press outside an expanded island (the page is asked to collapse). "tesmo-island-watcher" posts a pass every
// 40, 110 or 250 ms while the person is active, and waits for the next pointer motion, press or key while
// nothing happens; the commands and the Rest Space window run one after they changed what the island shows.
//
// Locks: a pass holds each controller lock only to copy or replace its value and never two at once; the watcher
// only tries the AppCore lock (busy counts as "no break running"). build_window takes AppCore, then the material.

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "island/island_controller.hpp"
#include "island/model/island_layout.hpp"
#include "ports/platform.hpp"
#include "runtime/app_core.hpp"
#include "runtime/wake_signal.hpp"

namespace tesmo::island {

inline constexpr std::string_view kWindowLabel = "island";
inline constexpr std::string_view kWindowPage = "index.html?view=island";
inline constexpr std::string_view kWindowTitle = "Tesmo Island";
inline constexpr double kWindowWidth = 220;
inline constexpr double kWindowHeight = 34;

inline constexpr std::string_view kGeometryEvent = "tesmo://island-geometry";
inline constexpr std::string_view kPointerEvent = "tesmo://island-pointer";
inline constexpr std::string_view kDismissEvent = "tesmo://island-dismiss";

// The payload of "tesmo://island-pointer".
struct IslandPointerDto {
  bool inside = false;
  bool menu_bar_yielding = false;
};
void to_json(nlohmann::ordered_json& out, const IslandPointerDto& pointer);

// A Rest Space break is running: AppCore holds a break without an end. `wait` false only tries the lock; a busy
// or broken lock answers false.
bool rest_running(SharedState& state, bool wait);

class IslandSync {
 public:
  // The controller is shared (its members are), so the commands, the passes and the watcher see one state.
  IslandSync(Platform platform, IslandController controller);

  // Main thread: the geometry from the screens as they are now; absent when there is no screen (or off the main
  // thread).
  std::optional<NativeGeometry> compute(bool rest_running, const std::string& material);

  // The window "island", built hidden and placed by its first pass (or at once when the screens can be read).
  // `state`: the shared state when it is registered (the stored switch and material are taken from it).
  std::expected<void, std::string> build_window(SharedState* state);

  // One pass; nothing unless on the main thread with the window built.
  void pass(bool rest_running);
  // Hands a pass to the main thread; false when the loop refused it.
  bool post_pass(bool rest_running);

  const IslandController& controller() const { return controller_; }

 private:
  void configure_window(const NativeGeometry& native, const IslandHitBox& hit_box);
  void sync_backdrop(const NativeGeometry& native, const IslandHitBox& hit_box, const WindowLayout& layout);
  void track_pointer(const NativeGeometry& native, const IslandHitBox& hit_box);
  void sync_pointer_area(const NativeGeometry& native, const IslandHitBox& hit_box);

  Platform platform_;
  IslandController controller_;
  // Kept between passes so that an unchanged pass allocates nothing.
  SystemDisplay display_;
  std::vector<ScreenDescription> screens_;
  std::optional<PointerReading> pointer_;  // as the last compute read it
  // What the backdrop was last given; each part is sent again only when it changed.
  std::optional<OutlineKey> outline_key_;
  std::optional<std::uint8_t> tint_key_;
  std::optional<bool> translucent_;
  std::optional<Rect> backdrop_frame_;

  // The pointer coming into the island's area runs a pass at once, with the break state of the last pass (a
  // break hides the island, so nothing comes in during one); the area is sent again only when it changed.
  std::optional<Rect> pointer_area_;
  bool last_rest_ = false;
};

using IslandSyncPtr = std::shared_ptr<IslandSync>;

// While nothing happens on the screens the watcher waits for the next sign of activity, and still beats this
// often: a window may go full screen or the screens change without any input.
inline constexpr std::chrono::milliseconds kQuietBeat{2000};

// What the watcher needs; it keeps every part alive itself.
struct WatcherContext {
  IslandSyncPtr sync;
  std::shared_ptr<Guarded<AppCore>> core;  // null: no shared state, so never a break
  SharedFlag shutdown;
  // Sleeps between beats; a test passes its own.
  std::function<void(std::chrono::milliseconds)> sleep;
  // Notified on every sign of activity (the screens' activity callback, which start_pointer_watcher installs).
  // Null: the watcher beats at its period all the time.
  std::shared_ptr<WakeSignal> activity;
  // Waits for activity after the generation `seen`, at most kQuietBeat; a test passes its own.
  std::function<void(std::uint64_t seen)> wait;
};

// One beat after the sleep, with the switch as read before it: nothing while the island is off, else the Rest
// Space test by try-lock and a pass posted. Answers whether a pass was posted.
bool watcher_beat(const WatcherContext& context, bool enabled);
// The period the watcher sleeps before its next beat.
std::chrono::milliseconds watcher_next_period(const IslandController& controller);
// The loop: period, sleep, beat, until the shutdown flag is seen before or after a sleep. With an activity signal
// a beat that would follow no activity at all (the pointer, its buttons and the screens are as the beat before
// saw them, so its pass could change nothing) is not taken: the loop waits for activity instead, at most
// kQuietBeat, and beats at once when it comes; while activity goes on it beats at its period as before.
void run_watcher(const WatcherContext& context);
// Starts "tesmo-island-watcher" detached, with the screens' activity callback (installed on the calling thread,
// which must be the main thread) waking it; false when it could not be started (ignored by start-up).
bool start_pointer_watcher(WatcherContext context, Screens* screens = nullptr);

}  // namespace tesmo::island
