#include "fake/recording_event_sink.hpp"

namespace tesmo::fake {

bool RecordingEventSink::emit_all(std::string_view name, std::string_view payload_json) {
  return emit_to("", name, payload_json);
}

bool RecordingEventSink::emit_to(std::string_view window_label, std::string_view name,
                                 std::string_view payload_json) {
  std::lock_guard lock(mutex_);
  if (fail_) return false;
  events_.push_back({std::string(window_label), std::string(name), std::string(payload_json)});
  return true;
}

std::vector<EmittedEvent> RecordingEventSink::events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

std::vector<std::string> RecordingEventSink::names() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& e : events_) out.push_back(e.name);
  return out;
}

void RecordingEventSink::clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

void RecordingEventSink::fail_deliveries(bool fail) {
  std::lock_guard lock(mutex_);
  fail_ = fail;
}

}  // namespace tesmo::fake
