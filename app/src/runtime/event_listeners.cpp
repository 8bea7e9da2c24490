#include "runtime/event_listeners.hpp"

#include <algorithm>
#include <limits>

#include "runtime/events.hpp"

namespace tesmo {

namespace {

bool is_count(const nlohmann::json& v) {
  return v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
}

std::string listen_error(std::string_view key, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `plugin:event|listen`: " + std::string(reason);
}

}  // namespace

std::expected<std::uint64_t, std::string> EventListeners::listen(std::string_view window_label,
                                                                 const nlohmann::json& args) {
  if (!args.is_object()) return std::unexpected(listen_error("event", "expected an object of arguments"));
  auto event = args.find("event");
  if (event == args.end() || !event->is_string()) return std::unexpected(listen_error("event", "expected a string"));
  if (!is_valid_event_name(event->get<std::string>())) {
    return std::unexpected(listen_error("event", "not a valid event name"));
  }
  auto handler = args.find("handler");
  if (handler == args.end() || !is_count(*handler) ||
      handler->get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max()) {
    return std::unexpected(listen_error("handler", "expected a callback id"));
  }
  EventTarget target;
  if (auto t = args.find("target"); t != args.end() && !t->is_null()) {
    if (!t->is_object() || !t->contains("kind") || !(*t)["kind"].is_string()) {
      return std::unexpected(listen_error("target", "expected an object with a kind"));
    }
    const auto kind = (*t)["kind"].get<std::string>();
    if (kind == "Any") {
      target.kind = EventTarget::Kind::any;
    } else if (kind == "AnyLabel" || kind == "Window" || kind == "Webview" || kind == "WebviewWindow") {
      if (!t->contains("label") || !(*t)["label"].is_string()) {
        return std::unexpected(listen_error("target", "expected a label"));
      }
      target.kind = EventTarget::Kind::label;
      target.label = (*t)["label"].get<std::string>();
    } else {
      return std::unexpected(listen_error("target", "unknown target kind"));
    }
  }
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_id_++;
  entries_.push_back({std::string(window_label), event->get<std::string>(), std::move(target),
                      static_cast<std::uint32_t>(handler->get<std::uint64_t>()), id});
  return id;
}

std::expected<void, std::string> EventListeners::unlisten(std::string_view window_label, const nlohmann::json& args) {
  auto fail = [](std::string_view key, std::string_view reason) {
    return std::unexpected("invalid args `" + std::string(key) + "` for command `plugin:event|unlisten`: " +
                           std::string(reason));
  };
  if (!args.is_object()) return fail("event", "expected an object of arguments");
  auto event = args.find("event");
  if (event == args.end() || !event->is_string()) return fail("event", "expected a string");
  auto id = args.find("eventId");
  if (id == args.end() || !is_count(*id)) return fail("eventId", "expected an event id");
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) {
    return e.window_label == window_label && e.event == event->get<std::string>() && e.id == id->get<std::uint64_t>();
  });
  return {};
}

void EventListeners::drop_window(std::string_view window_label) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.window_label == window_label; });
}

std::vector<Delivery> EventListeners::deliveries(std::string_view event,
                                                 std::optional<std::string_view> addressed_to) const {
  std::vector<Delivery> out;
  std::lock_guard lock(mutex_);
  for (const auto& e : entries_) {
    if (e.event != event) continue;
    const bool reaches = !addressed_to || e.target.kind == EventTarget::Kind::any || e.target.label == *addressed_to;
    if (reaches) out.push_back({e.window_label, e.handler, e.id});
  }
  return out;
}

std::size_t EventListeners::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace tesmo
