#include "windows/quick_open.hpp"

#include <string>

#include "runtime/events.hpp"

namespace tesmo {

namespace {

void announce_later(ShellWindowContext& context, const char* event) {
  EventSink& sink = context.platform.events;
  // A refused post means the loop has ended: the announcement is dropped; the window was asked to show already.
  (void)context.platform.main_thread.post_after(kQuickEventDelay, [&sink, event] { emit_event(sink, event, nullptr); });
}

}  // namespace

void quick_search_step(ShellWindowContext& context) {
  (void)open_main_with_section(context, std::nullopt);
  announce_later(context, "tesmo://open-quick-search");
}

void quick_capture_step(ShellWindowContext& context) {
  (void)open_main_with_section(context, std::string("tasks"));
  announce_later(context, "tesmo://focus-task-capture");
}

void register_quick_commands(CommandRegistry& registry, ShellWindowContext& context) {
  registry.add("open_quick_search", [&context](CommandContext&) -> CommandResult {
    if (!context.platform.main_thread.post([&context] { quick_search_step(context); })) {
      return std::unexpected(std::string("window_error"));
    }
    return nlohmann::ordered_json(nullptr);
  });
  registry.add("open_quick_capture", [&context](CommandContext&) -> CommandResult {
    if (!context.platform.main_thread.post([&context] { quick_capture_step(context); })) {
      return std::unexpected(std::string("window_error"));
    }
    return nlohmann::ordered_json(nullptr);
  });
}

}  // namespace tesmo
