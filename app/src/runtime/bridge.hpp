#pragma once
// The native end of the pages' command bridge. Every call carries the command name, its arguments as JSON text,
// the label of the calling window (bound by native code to the webview, never read from the page) and whether
// the page is one of the program's own. The access check runs first: a refused call is answered with the
// refusal and never reaches the dispatcher. The two event commands are served here; everything else goes to
// the dispatcher, and a name it does not know is answered with the shell's unknown-command text.

#include <functional>
#include <string>
#include <string_view>

#include "runtime/command.hpp"
#include "runtime/event_listeners.hpp"

namespace tesmo {

struct BridgeCall {
  std::string command;
  std::string args_json;
  std::string window_label;
  bool local_page = false;
  ReplyHandle reply;
};

// The shell's answer to a call that the window's capability does not grant.
std::string refusal_error(std::string_view command, std::string_view window_label);

class Bridge {
 public:
  // Starts a command; false when the dispatcher has no such command (the request is then answered here).
  using DispatchFn = std::function<bool(CommandRequest)>;

  Bridge(DispatchFn dispatch, EventListeners& listeners);
  // Answers the call exactly once, on this thread (refusals, event commands) or later from a worker.
  void handle(BridgeCall call);

 private:
  DispatchFn dispatch_;
  EventListeners& listeners_;
};

}  // namespace tesmo
