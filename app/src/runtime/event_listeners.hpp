#pragma once
// The pages' event subscriptions, made through "plugin:event|listen" and dropped through
// "plugin:event|unlisten". Each belongs to the window whose page made it; the shell delivers an event to a
// subscription by calling the page's callback (its handler id) with the event name, the subscription's id and the
// payload. Thread-safe: commands subscribe from workers, delivery reads on the main thread.

#include <cstdint>
#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tesmo {

struct EventTarget {
  enum class Kind { any, label };
  Kind kind = Kind::any;
  std::string label;  // for Kind::label
};

struct Delivery {
  std::string window_label;  // the page that holds the callback
  std::uint32_t handler = 0;  // the page's callback id
  std::uint64_t event_id = 0;
};

class EventListeners {
 public:
  // Decodes the arguments of "plugin:event|listen" ({event, target, handler}) and subscribes; answers the new
  // event id, or the decoding error.
  std::expected<std::uint64_t, std::string> listen(std::string_view window_label, const nlohmann::json& args);
  // Decodes {event, eventId} and drops that subscription of this window; an unknown id is no error.
  std::expected<void, std::string> unlisten(std::string_view window_label, const nlohmann::json& args);
  // Drops every subscription of a window (its page was reloaded or closed).
  void drop_window(std::string_view window_label);

  // The subscriptions an event reaches. Addressed to every window (no label), all of them; addressed to one
  // label, the "Any" subscriptions of every window and the ones that name that label.
  std::vector<Delivery> deliveries(std::string_view event, std::optional<std::string_view> addressed_to) const;
  std::size_t size() const;

 private:
  struct Entry {
    std::string window_label;
    std::string event;
    EventTarget target;
    std::uint32_t handler;
    std::uint64_t id;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
  std::uint64_t next_id_ = 1;
};

}  // namespace tesmo
