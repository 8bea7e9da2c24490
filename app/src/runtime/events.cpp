#include "runtime/events.hpp"

namespace tesmo {

bool is_valid_event_name(std::string_view name) {
  constexpr std::string_view kPrefix = "tesmo://";
  if (!name.starts_with(kPrefix)) return false;
  std::string_view rest = name.substr(kPrefix.size());
  if (rest.empty() || rest.front() == '-' || rest.back() == '-') return false;
  char prev = 0;
  for (char c : rest) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok || (c == '-' && prev == '-')) return false;
    prev = c;
  }
  return true;
}

std::string to_json_text(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void emit_event(EventSink& sink, std::string_view name, const nlohmann::ordered_json& payload) {
  if (!is_valid_event_name(name)) return;
  (void)sink.emit_all(name, to_json_text(payload));
}

void emit_event_to(EventSink& sink, std::string_view window_label, std::string_view name,
                   const nlohmann::ordered_json& payload) {
  if (!is_valid_event_name(name)) return;
  (void)sink.emit_to(window_label, name, to_json_text(payload));
}

void notify_windows(EventSink& sink) { emit_event(sink, "tesmo://state-changed", nullptr); }

void emit_timer_tick(EventSink& sink, const nlohmann::ordered_json& active_focus_dto) {
  emit_event(sink, "tesmo://timer-tick", active_focus_dto);
}

void emit_pomodoro_tick(EventSink& sink, const nlohmann::ordered_json& pomodoro_state_dto) {
  emit_event(sink, "tesmo://pomodoro-tick", pomodoro_state_dto);
}

}  // namespace tesmo
