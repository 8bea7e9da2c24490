#pragma once
// A command harness with the focus and Rest Space commands, the Rest Space control wired to the harness's fakes
// and a worker pool of its own as the async runtime, and the tray redraw recorded among the events (as
// "test://tray-redraw"). The test's thread plays the main thread: run() pumps it while a control step waits.

#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "fake/command_harness.hpp"
#include "focus/focus_commands.hpp"
#include "rest/rest_commands.hpp"
#include "rest/rest_window.hpp"
#include "runtime/worker_pool.hpp"
#include "tesmo_test/temp_dir.hpp"

namespace tesmo::testing {

class RestHarness {
 public:
  static constexpr const char* kTrayRedraw = "test://tray-redraw";
  static constexpr std::uint64_t kSec = 1'000'000'000;

  RestHarness()
      : h(dir.path(), [this](CommandRegistry& r, Platform& ports) {
          control = std::make_shared<rest_window::Control>(rest_window::Control{
              ports, nullptr, [this](std::function<void()> task) { return pool->spawn(std::move(task)); }, {},
              [this](bool rest_running) { island_syncs.push_back(rest_running); }});
          register_focus_commands(r);
          register_rest_commands(r, control);
        }) {
    control->state = &h.state();
    EventSink* events = &h.fakes.events;
    h.state().take_tray_redraw = [events](AppCore&) {
      return std::function<void()>([events] { events->emit_all(kTrayRedraw, "null"); });
    };
  }
  ~RestHarness() {
    // Tasks still running may wait for the main thread: keep serving it until the pool is gone.
    std::atomic<bool> stopped{false};
    std::thread stopper([&] {
      pool.reset();
      stopped = true;
    });
    while (!stopped) {
      h.fakes.main_thread.run_pending();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stopper.join();
  }

  // Runs f on another thread and serves the main thread until it returns.
  template <class F>
  auto run(F f) {
    auto future = std::async(std::launch::async, std::move(f));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) {
      h.fakes.main_thread.run_pending();
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no answer within 60 s");
    }
    h.fakes.main_thread.run_pending();
    return future.get();
  }
  // Serves the main thread until `done` holds (spawned tasks finishing).
  template <class P>
  void until(P done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
      h.fakes.main_thread.run_pending();
      if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("condition not reached within 60 s");
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    h.fakes.main_thread.run_pending();
  }

  std::expected<void, std::string> start(rest::Kind kind, bool automatic) {
    return run([this, kind, automatic] { return rest_window::start(control, kind, automatic); });
  }

  nlohmann::json ok(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    if (!reply) throw std::runtime_error(std::string(name) + " failed: " + reply.error());
    return nlohmann::json::parse(*reply);
  }
  std::string error(std::string_view name, std::string_view args = "{}") {
    auto reply = h.call(name, args);
    return reply ? std::string("unexpected success: ") + *reply : reply.error();
  }
  tesmo_core::store::Store& store() {
    return *h.with_core([](AppCore& core) { return *core.ensure_open(); });
  }
  std::string meta(std::string_view key) {
    auto value = store().get_metadata(key);
    return value && *value ? **value : std::string("<missing>");
  }
  // Every journaled break, in key order.
  std::vector<rest::State> runs() {
    std::vector<rest::State> out;
    auto rows = store().metadata_with_prefix(rest::kRunKeyPrefix);
    if (!rows) throw std::runtime_error(rows.error().message());
    for (const auto& [key, value] : *rows) {
      auto state = rest::parse_state(value);
      if (!state) throw std::runtime_error("unreadable run " + key);
      out.push_back(*state);
    }
    return out;
  }
  std::optional<rest::State> held() {
    return h.with_core([](AppCore& core) { return core.rest_session.held(); });
  }
  std::size_t count(std::string_view event) {
    std::size_t n = 0;
    for (const auto& name : h.fakes.events.names()) n += name == event ? 1 : 0;
    return n;
  }

  tesmo_test::TempDir dir;
  std::unique_ptr<WorkerPool> pool = std::make_unique<WorkerPool>(2, "tesmo-test-rest");
  rest_window::ControlPtr control;
  // What the island was told on the main thread: a break shows (true) or no longer does (false).
  std::vector<bool> island_syncs;
  fake::CommandHarness h;
};

}  // namespace tesmo::testing
