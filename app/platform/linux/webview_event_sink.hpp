#pragma once
// Event delivery to the pages: posts to the main thread, then calls every subscription the event reaches. A tick
// for a page that is not on screen is kept (the latest per event, runtime/held_events.hpp) and delivered to the
// page's subscriptions as they are when its view comes on screen again.

#include "linux/webview_host.hpp"
#include "ports/event_sink.hpp"
#include "ports/main_thread.hpp"
#include "runtime/event_listeners.hpp"
#include "runtime/held_events.hpp"

namespace tesmo::linux_platform {

class WebviewEventSink final : public EventSink {
 public:
  WebviewEventSink(MainThread& main_thread, EventListeners& listeners, WebviewHost& host);
  ~WebviewEventSink() override;
  WebviewEventSink(const WebviewEventSink&) = delete;
  WebviewEventSink& operator=(const WebviewEventSink&) = delete;
  bool emit_all(std::string_view name, std::string_view payload_json) override;
  bool emit_to(std::string_view window_label, std::string_view name, std::string_view payload_json) override;

 private:
  bool emit(std::optional<std::string> label, std::string_view name, std::string_view payload_json);
  void deliver_held(const std::string& window_label);
  MainThread& main_thread_;
  EventListeners& listeners_;
  WebviewHost& host_;
  HeldEvents held_;  // main thread only
};

}  // namespace tesmo::linux_platform
