#pragma once
// The control of Rest Space breaks: whether a break may begin (a manual one always, pausing what runs; an
// automatic one only after the idle rule and the window policy), beginning it, having the "rest-space" window
// opened on the main thread, advancing it once a second, and ending it with a reason.
//
// Threads: start and stop_with_reason run as tasks of the async runtime (they wait, without the AppCore lock,
// for the main thread); tick and the sleep finish on the focus ticker; the window's close request, the native
// exits and the quit path on the main thread, which never waits for the AppCore lock here: everything that
// takes it is spawned. Events, trace lines, prints and posts happen after the lock is released.

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "ports/platform.hpp"
#include "rest/model/rest_records.hpp"

namespace tesmo {
class SharedState;
}

namespace tesmo::rest_window {

inline constexpr std::string_view kWindowLabel = "rest-space";
inline constexpr std::string_view kWindowPage = "index.html?view=rest-space";
inline constexpr std::string_view kWindowTitle = "Tesmo · Rest Space";
inline constexpr double kWindowWidth = 1000;
inline constexpr double kWindowHeight = 650;

// What every step needs: the ports, the shared state and the async runtime. One lives as long as the program;
// tasks and handlers keep it alive through a shared pointer.
struct Control {
  Platform platform;
  // Null while the shared state is not registered: finish then succeeds without doing anything.
  SharedState* state = nullptr;
  // Runs a task on the async runtime; false when it could not be handed over.
  std::function<bool(std::function<void()>)> spawn;
  // The forced re-read of the camera and microphone monitor; true when either is in use. Empty until the device
  // monitor exists: nothing counts as in use.
  std::function<bool()> devices_in_use;
  // The island's pass on the main thread, told whether a break shows: true once the break is full screen, false
  // when it failed or ended, so the island hides and returns without waiting for its watcher. Empty: no island.
  std::function<void(bool rest_running)> island_sync;
};

using ControlPtr = std::shared_ptr<Control>;

// Planned seconds of a break: "eye" 20, "breathe" 12, "short" the pomodoro's short-break minutes × 60, or its
// long-break minutes when the pomodoro's phase is the long break.
std::uint32_t planned_seconds(rest::Kind kind, std::uint32_t short_break_minutes, std::uint32_t long_break_minutes,
                              bool long_break_phase);

// Begins a break and waits until the main thread opened its window. Errors: "rest_space_busy" (automatic
// only), "storage_unavailable", the store's open error, "rest_space_already_running",
// "rest_space_recovery_pending", the clock's error, the store's message when the break cannot be journaled, and
// after the break began an opening error (the break is then journaled "window_error"). Pauses made before a
// later failure are not undone. Not on the main thread.
std::expected<void, std::string> start(const ControlPtr& control, rest::Kind kind, bool automatic);

// Ends the held break with `end` and journals it, then redraws the tray and broadcasts "tesmo://state-changed"
// (also when no break was held). A failed journal write keeps the break for the tick to retry and answers the
// store's message. Any thread but the main one.
std::expected<void, std::string> finish(const ControlPtr& control, rest::End end);

// Once a second, on the focus ticker: progress to the window, or the completion (journaled, the window
// closed, the windows told).
void tick(const ControlPtr& control);

// Closes the window (posted, not waited for) and finishes with `end`; a failed journal write also raises the
// "Tesmo · Rest record pending" notification. Not on the main thread.
std::expected<void, std::string> stop_with_reason(const ControlPtr& control, rest::End end);
// stop_with_reason as a task of its own, its result dropped; for the main thread.
void request_native_exit(const ControlPtr& control, rest::End end);
// The tray's "Start Full-Screen Rest": a manual "short" break as a task of its own; a failure becomes the
// notification "Tesmo · Rest Space" with the error text.
void show_from_tray(const ControlPtr& control);

// Main thread: the program is active, there is exactly one screen, no other full-screen presentation shows,
// and the main window (or else the panel) exists and has the focus.
bool can_auto_open(const ControlPtr& control);
// The focus ticker's idle prompt, on the main thread: refused at once by the window policy, or an automatic
// "short" start spawned, which sends `answer` (whether the break opened) itself; the handler never waits.
void handle_idle_prompt(const ControlPtr& control, std::function<void(bool opened)> answer);

// Main thread: hides the panel, builds the window and puts it full screen; `done` gets the result once the
// presentation was checked. On success the window's close request ends the break as "exited".
void build_window(const ControlPtr& control, std::function<void(std::expected<void, std::string>)> done);
// Leaves the presentation and destroys the window; at once on the main thread, else posted (a refused post is
// dropped). Safe when nothing is shown.
void destroy_window(const ControlPtr& control);
void destroy_window_on_main(const ControlPtr& control);

}  // namespace tesmo::rest_window
