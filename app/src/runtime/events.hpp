#pragma once
// Events to the windows' pages. Names are "tesmo://" followed by a kebab-case name; the payload is one JSON
// value, serialised once. Emitting never fails the caller: a rejected name or a failed delivery is dropped.
// Emitters need no lock and may run on any thread; callers emit after releasing the AppCore lock.

#include <string_view>

#include <nlohmann/json.hpp>

#include "ports/event_sink.hpp"

namespace tesmo {

// "tesmo://" then one or more lower-case words of letters and digits joined by single hyphens.
bool is_valid_event_name(std::string_view name);

// Sends the event to every window.
void emit_event(EventSink& sink, std::string_view name, const nlohmann::ordered_json& payload);
// Sends the event to the window with that label only.
void emit_event_to(EventSink& sink, std::string_view window_label, std::string_view name,
                   const nlohmann::ordered_json& payload);

// "tesmo://state-changed" with null: something stored or running changed; pages read fresh data.
void notify_windows(EventSink& sink);
// "tesmo://timer-tick" with the active focus read-out (the JSON of ActiveFocusDto), or null when none.
void emit_timer_tick(EventSink& sink, const nlohmann::ordered_json& active_focus_dto);
// "tesmo://pomodoro-tick" with the pomodoro read-out (the JSON of PomodoroStateDto).
void emit_pomodoro_tick(EventSink& sink, const nlohmann::ordered_json& pomodoro_state_dto);

// JSON text of a value; invalid UTF-8 in strings is replaced rather than failing.
std::string to_json_text(const nlohmann::ordered_json& value);

}  // namespace tesmo
