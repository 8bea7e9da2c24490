#include "windows/quick_open.hpp"

#include <string>
#include <system_error>
#include <thread>

#include "runtime/events.hpp"

namespace tesmo {

namespace {

void announce_later(ShellWindowContext& context, const DelayedRunner& later, const char* event) {
  EventSink& sink = context.platform.events;
  auto task = [&sink, event] { emit_event(sink, event, nullptr); };
  if (later) {
    later(kQuickEventDelay, std::move(task));
  } else {
    run_on_delay_thread(kQuickEventDelay, std::move(task));
  }
}

}  // namespace

void run_on_delay_thread(std::chrono::milliseconds delay, std::function<void()> task) {
  try {
    std::thread([delay, task = std::move(task)] {
      std::this_thread::sleep_for(delay);
      task();
    }).detach();
  } catch (const std::system_error&) {
    // No thread to wait on: the announcement is dropped; the window has been asked to show already.
  }
}

void quick_search_step(ShellWindowContext& context, const DelayedRunner& later) {
  (void)open_main_with_section(context, std::nullopt);
  announce_later(context, later, "tesmo://open-quick-search");
}

void quick_capture_step(ShellWindowContext& context, const DelayedRunner& later) {
  (void)open_main_with_section(context, std::string("tasks"));
  announce_later(context, later, "tesmo://focus-task-capture");
}

void register_quick_commands(CommandRegistry& registry, ShellWindowContext& context, DelayedRunner later) {
  auto shared_later = std::make_shared<DelayedRunner>(std::move(later));
  registry.add("open_quick_search", [&context, shared_later](CommandContext&) -> CommandResult {
    if (!context.platform.main_thread.post([&context, shared_later] { quick_search_step(context, *shared_later); })) {
      return std::unexpected(std::string("window_error"));
    }
    return nlohmann::ordered_json(nullptr);
  });
  registry.add("open_quick_capture", [&context, shared_later](CommandContext&) -> CommandResult {
    if (!context.platform.main_thread.post([&context, shared_later] { quick_capture_step(context, *shared_later); })) {
      return std::unexpected(std::string("window_error"));
    }
    return nlohmann::ordered_json(nullptr);
  });
}

}  // namespace tesmo
