#include "runtime/held_events.hpp"

#include <algorithm>
#include <array>

namespace tesmo {

bool is_latest_value_event(std::string_view name) {
  static constexpr std::array<std::string_view, 4> kTicks = {"tesmo://timer-tick", "tesmo://pomodoro-tick",
                                                             "tesmo://screen-tick", "tesmo://rest-tick"};
  return std::find(kTicks.begin(), kTicks.end(), name) != kTicks.end();
}

void HeldEvents::hold(std::string_view window, std::string_view name, std::optional<std::string_view> addressed_to,
                      std::string_view payload) {
  auto same = [&](const Entry& e) { return e.window == window && e.held.name == name; };
  auto it = std::find_if(entries_.begin(), entries_.end(), same);
  if (it == entries_.end()) {
    entries_.push_back(Entry{std::string(window), Held{std::string(name), std::nullopt, {}}});
    it = std::prev(entries_.end());
  }
  it->held.addressed_to = addressed_to ? std::optional<std::string>(std::string(*addressed_to)) : std::nullopt;
  it->held.payload.assign(payload);
}

std::vector<HeldEvents::Held> HeldEvents::take(std::string_view window) {
  std::vector<Held> out;
  auto mine = [&](const Entry& e) { return e.window == window; };
  for (Entry& e : entries_) {
    if (mine(e)) out.push_back(std::move(e.held));
  }
  std::erase_if(entries_, mine);
  return out;
}

}  // namespace tesmo
