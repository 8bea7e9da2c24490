#include "runtime/bridge.hpp"

#include <fmt/format.h>

#include "manifest/manifest.hpp"

namespace tesmo {

std::string refusal_error(std::string_view command, std::string_view window_label) {
  return fmt::format("command {} not allowed in window {}", printable_command_name(command), window_label);
}

Bridge::Bridge(DispatchFn dispatch, EventListeners& listeners) : dispatch_(std::move(dispatch)), listeners_(listeners) {}

void Bridge::handle(BridgeCall call) {
  if (!manifest::access_allowed(call.command, call.window_label, call.local_page)) {
    if (call.reply) call.reply(std::unexpected(refusal_error(call.command, call.window_label)));
    return;
  }
  if (call.command == "plugin:event|listen" || call.command == "plugin:event|unlisten") {
    auto args = parse_command_args(call.command, call.args_json);
    CommandReply reply;
    if (!args) {
      reply = std::unexpected(args.error());
    } else if (call.command == "plugin:event|listen") {
      auto id = listeners_.listen(call.window_label, *args);
      reply = id ? CommandReply(std::to_string(*id)) : CommandReply(std::unexpected(id.error()));
    } else {
      auto done = listeners_.unlisten(call.window_label, *args);
      reply = done ? CommandReply(std::string("null")) : CommandReply(std::unexpected(done.error()));
    }
    if (call.reply) call.reply(std::move(reply));
    return;
  }
  ReplyHandle reply = call.reply;
  std::string name = call.command;
  CommandRequest request{std::move(call.command), std::move(call.args_json), std::move(call.window_label),
                         std::move(call.reply)};
  if (!dispatch_(std::move(request))) {
    if (reply) reply(std::unexpected(unknown_command_error(name)));
  }
}

}  // namespace tesmo
