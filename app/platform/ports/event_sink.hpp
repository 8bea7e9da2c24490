#pragma once
// Delivery of events to the pages of the windows. The payload is JSON text, handed to the page as data (never
// spliced into script text). Delivery failures are the sink's own business: callers drop them.

#include <string_view>

namespace tesmo {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends the event to every listener in every window; false when it could not be delivered.
  virtual bool emit_all(std::string_view name, std::string_view payload_json) = 0;
  // Sends the event to the window with that label only.
  virtual bool emit_to(std::string_view window_label, std::string_view name, std::string_view payload_json) = 0;
};

}  // namespace tesmo
