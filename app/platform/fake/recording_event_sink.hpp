#pragma once
// Records every emitted event in order, with its target window (empty for all windows).

#include <mutex>
#include <string>
#include <vector>

#include "ports/event_sink.hpp"

namespace tesmo::fake {

struct EmittedEvent {
  std::string window;  // empty when sent to all windows
  std::string name;
  std::string payload_json;
  friend bool operator==(const EmittedEvent&, const EmittedEvent&) = default;
};

class RecordingEventSink final : public EventSink {
 public:
  bool emit_all(std::string_view name, std::string_view payload_json) override;
  bool emit_to(std::string_view window_label, std::string_view name, std::string_view payload_json) override;

  std::vector<EmittedEvent> events() const;
  std::vector<std::string> names() const;
  void clear();
  // Makes every later delivery fail, as a shell without windows may.
  void fail_deliveries(bool fail);

 private:
  mutable std::mutex mutex_;
  std::vector<EmittedEvent> events_;
  bool fail_ = false;
};

}  // namespace tesmo::fake
