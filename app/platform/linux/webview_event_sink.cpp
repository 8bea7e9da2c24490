#include "linux/webview_event_sink.hpp"

namespace tesmo::linux_platform {

WebviewEventSink::WebviewEventSink(MainThread& main_thread, EventListeners& listeners, WebviewHost& host)
    : main_thread_(main_thread), listeners_(listeners), host_(host) {}

bool WebviewEventSink::emit(std::optional<std::string> label, std::string_view name, std::string_view payload_json) {
  return main_thread_.post([this, label = std::move(label), name = std::string(name),
                            payload = std::string(payload_json)] {
    auto targets = listeners_.deliveries(name, label ? std::optional<std::string_view>(*label) : std::nullopt);
    for (const auto& delivery : targets) host_.deliver(delivery, name, payload);
  });
}

bool WebviewEventSink::emit_all(std::string_view name, std::string_view payload_json) {
  return emit(std::nullopt, name, payload_json);
}

bool WebviewEventSink::emit_to(std::string_view window_label, std::string_view name, std::string_view payload_json) {
  return emit(std::string(window_label), name, payload_json);
}

}  // namespace tesmo::linux_platform
