#include "linux/webview_event_sink.hpp"

namespace tesmo::linux_platform {

WebviewEventSink::WebviewEventSink(MainThread& main_thread, EventListeners& listeners, WebviewHost& host)
    : main_thread_(main_thread), listeners_(listeners), host_(host) {
  host_.set_on_shown([this](const std::string& window_label) { deliver_held(window_label); });
}

WebviewEventSink::~WebviewEventSink() { host_.set_on_shown(nullptr); }

bool WebviewEventSink::emit(std::optional<std::string> label, std::string_view name, std::string_view payload_json) {
  return main_thread_.post([this, label = std::move(label), name = std::string(name),
                            payload = std::string(payload_json)] {
    const auto addressed = label ? std::optional<std::string_view>(*label) : std::nullopt;
    auto targets = listeners_.deliveries(name, addressed);
    const bool latest_only = is_latest_value_event(name);
    for (const auto& delivery : targets) {
      if (latest_only && !host_.shown(delivery.window_label)) {
        held_.hold(delivery.window_label, name, addressed, payload);
      } else {
        host_.deliver(delivery, name, payload);
      }
    }
  });
}

void WebviewEventSink::deliver_held(const std::string& window_label) {
  if (held_.empty()) return;
  for (const auto& held : held_.take(window_label)) {
    const auto addressed = held.addressed_to ? std::optional<std::string_view>(*held.addressed_to) : std::nullopt;
    for (const auto& delivery : listeners_.deliveries(held.name, addressed)) {
      if (delivery.window_label == window_label) host_.deliver(delivery, held.name, held.payload);
    }
  }
}

bool WebviewEventSink::emit_all(std::string_view name, std::string_view payload_json) {
  return emit(std::nullopt, name, payload_json);
}

bool WebviewEventSink::emit_to(std::string_view window_label, std::string_view name, std::string_view payload_json) {
  return emit(std::string(window_label), name, payload_json);
}

}  // namespace tesmo::linux_platform
