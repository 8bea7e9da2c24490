#pragma once
// Event delivery to the pages: posts to the main thread, then calls every subscription the event reaches.

#include "linux/webview_host.hpp"
#include "ports/event_sink.hpp"
#include "ports/main_thread.hpp"
#include "runtime/event_listeners.hpp"

namespace tesmo::linux_platform {

class WebviewEventSink final : public EventSink {
 public:
  WebviewEventSink(MainThread& main_thread, EventListeners& listeners, WebviewHost& host);
  bool emit_all(std::string_view name, std::string_view payload_json) override;
  bool emit_to(std::string_view window_label, std::string_view name, std::string_view payload_json) override;

 private:
  bool emit(std::optional<std::string> label, std::string_view name, std::string_view payload_json);
  MainThread& main_thread_;
  EventListeners& listeners_;
  WebviewHost& host_;
};

}  // namespace tesmo::linux_platform
