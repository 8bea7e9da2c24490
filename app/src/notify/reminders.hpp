#pragma once
// Delivery of gentle reminders and focus completion notices. Producers (the wellness thread, the focus ticker,
// command bodies) hand over a reminder as kind, title and body, or a completion notice as its id. Wellness kinds
// are kept in AppCore's pending list (stored whole under "wellness_notices"); every reminder then reaches the
// person on the main thread as a system notification and, for pomodoro phases, a chime, each only when its
// channel is on.

#include <expected>
#include <string>
#include <string_view>

#include "ports/platform.hpp"
#include "tesmo_core/records.hpp"

namespace tesmo {

class SharedState;

// "eye", "water", "breathe" and "todo" (exact, case-sensitive): kept in the pending list until acknowledged.
bool is_kept_reminder_kind(std::string_view kind);
// "phase_complete" and "phase_error": the kinds that chime when the sound channel is on.
bool is_chime_reminder_kind(std::string_view kind);

// Queues one reminder. A kept kind is appended to the pending list and stored first (then the tray is redrawn and
// "tesmo://state-changed" emitted); a failed save prints "Tesmo could not save wellness reminder" and delivery
// goes on. The channels are read from AppCore; with no shared state (null) or a poisoned lock both count as on.
// The routing step is then handed to the main thread; the error is the shell's text when that hand-over fails.
// Never call with the AppCore lock held: this takes it itself.
std::expected<void, std::string> queue_reminder(Platform& platform, SharedState* state, std::string_view kind,
                                                std::string_view title, std::string_view body);

// The second half of queue_reminder alone: hands the routing of one reminder (the trace, the notification when
// `notification_on`, the chime of a pomodoro kind when `sound_on`) to the main thread. For callers that stored
// the notice themselves; the shell's text when the hand-over fails.
std::expected<void, std::string> post_reminder_route(Platform& platform, std::string_view kind, std::string_view title,
                                                     std::string_view body, bool notification_on, bool sound_on);

// queue_reminder with its error dropped.
void deliver_reminder(Platform& platform, SharedState* state, std::string_view kind, std::string_view title,
                      std::string_view body);

// Announces a pending completion notice to the windows ("tesmo://completion-notice" with the id text, then
// "tesmo://state-changed") and hands its routing (notification "Tesmo · Pomodoro Complete" in the current
// language, chime) to the main thread. The caller passes the channel values it read under the AppCore lock;
// this takes no lock. Every failure is dropped.
void route_completion_notice(Platform& platform, const tesmo_core::Uuid& notice_id, bool sound_on,
                             bool notification_on);

// One system notification with the texts as given (plain text; the notifier escapes markup). Main thread.
void send_macos_notification(Platform& platform, const std::string& title, const std::string& body);
// Starts the soft chime and returns at once.
void play_soft_chime(Platform& platform);

}  // namespace tesmo
