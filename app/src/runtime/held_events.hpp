#pragma once
// Ticks for pages that are not shown. A tick carries the whole current value of what it follows (the focus in
// progress, the pomodoro, the screen status, a Rest Space break), so a page that nobody sees needs only the latest
// one, and only once it is shown: waking its web process every second for values it keeps unseen costs more than
// anything else the idle program does. The shell keeps the latest payload per window and event here while the
// window is hidden, and hands each to the page's subscriptions as they are when the window is shown again. Every
// other event is delivered at once, shown or not. Main thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tesmo {

// "tesmo://timer-tick", "tesmo://pomodoro-tick", "tesmo://screen-tick" and "tesmo://rest-tick".
bool is_latest_value_event(std::string_view name);

class HeldEvents {
 public:
  struct Held {
    std::string name;
    std::optional<std::string> addressed_to;  // the label the event was sent to; absent: to every window
    std::string payload;
  };

  // Keeps this payload for the window in place of any earlier one of the same event.
  void hold(std::string_view window, std::string_view name, std::optional<std::string_view> addressed_to,
            std::string_view payload);
  // Hands over (and forgets) what was kept for the window, in the order the events were first held.
  std::vector<Held> take(std::string_view window);
  bool empty() const { return entries_.empty(); }

 private:
  struct Entry {
    std::string window;
    Held held;
  };
  std::vector<Entry> entries_;
};

}  // namespace tesmo
