#pragma once
// A command harness with the screen commands (and the focus history commands, which read the rows the tracker
// records), the tray redraw recorded in the event log as "test://tray-redraw".

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "fake/command_harness.hpp"
#include "focus/focus_commands.hpp"
#include "runtime/app_core.hpp"
#include "screen/screen_commands.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::testing {

inline constexpr const char* kScreenTrayRedraw = "test://tray-redraw";
// The fake wall clock: 2025-06-15 23:06:40 in the report zone.
inline constexpr std::int64_t kScreenNow = 1'750'000'000;

class ScreenHarness {
 public:
  ScreenHarness()
      : h(dir.path(), [](CommandRegistry& r) {
          register_screen_commands(r);
          register_focus_history_commands(r);
        }) {
    EventSink* events = &h.fakes.events;
    h.state().take_tray_redraw = [events](AppCore&) {
      return std::function<void()>([events] { events->emit_all(kScreenTrayRedraw, "null"); });
    };
    h.fakes.frontmost.set(FrontmostApp{"org.example.Editor", "Editor"});
    h.fakes.idle.set(1.0);
  }

  nlohmann::ordered_json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + " failed: " + reply.error());
    return nlohmann::ordered_json::parse(*reply);
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    return reply ? std::string("unexpected success: ") + *reply : reply.error();
  }
  tesmo_core::store::Store& store() {
    return *h.with_core([](AppCore& core) { return *core.ensure_open(); });
  }
  std::optional<std::string> stored(std::string_view key) {
    auto value = store().get_metadata(key);
    return value ? *value : std::nullopt;
  }
  // Moves every clock on, as awake time passes.
  void advance(std::int64_t seconds) { h.fakes.clocks.advance_ns(static_cast<std::uint64_t>(seconds) * 1'000'000'000); }

  tesmo_test::TempDir dir;
  fake::CommandHarness h;
};

}  // namespace tesmo::testing
