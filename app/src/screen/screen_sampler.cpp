#include "screen/screen_sampler.hpp"

#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "runtime/clock_reading.hpp"
#include "runtime/thread_name.hpp"
#include "screen/screen_commands.hpp"

namespace tesmo {

namespace {
constexpr std::uint64_t kEmitEveryNs = 10'000'000'000ULL;
}

ScreenSampler::ScreenSampler(SharedState& state, Platform platform)
    : state_(&state), core_(state.core), shutdown_(state.shutdown), platform_(platform) {
  if (auto core = lock_core(state)) tracking_ = (*core)->screen_tracking_flag;
}

std::uint64_t ScreenSampler::monotonic_ns() {
  const std::uint64_t ticks = platform_.clocks.monotonic_ticks();
  auto base = platform_.clocks.timebase();
  if (!base || base->denom == 0) return ticks;
  return ticks_to_ns(ticks, *base).value_or(ticks);
}

void ScreenSampler::run() {
  while (!shutdown_->load(std::memory_order_acquire)) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    if (shutdown_->load(std::memory_order_acquire)) break;
    // An escaping exception would end the whole program; a failed beat is dropped and the next one runs.
    try {
      (void)beat();
    } catch (const std::exception& e) {
      platform_.console.write(fmt::format("Tesmo screen sampler error: {}\n", e.what()));
    } catch (...) {
      platform_.console.write("Tesmo screen sampler error: unknown failure\n");
    }
  }
}

bool ScreenSampler::beat() {
  if (!tracking_ || !tracking_->load(std::memory_order_relaxed)) return false;
  auto now = wall_now(platform_.clocks);
  if (!now) return false;
  const std::uint64_t mono = monotonic_ns();
  // The first productive beat emits at once, as if the last status went out ten seconds ago.
  const bool due = !emitted_once_ || mono - last_emit_ns_ >= kEmitEveryNs || mono < last_emit_ns_;

  auto guard = core_->lock();
  if (!guard) return false;
  AppCore& core = **guard;
  if (!core.store) return false;
  const bool changed =
      core.screen_tracker.poll_and_record(*core.store, now->seconds(), screen_activity::screen_probes(platform_));
  if (!changed && !due) return false;
  // Today's rows are read under the lock; the status is built from them after it is released.
  screen_activity::ScreenReportRead read =
      core.screen_tracker.read_report_for_scope(*core.store, now->seconds(), "today");
  std::function<void()> redraw;
  if (core.tray_show_current_app && state_->take_tray_redraw) redraw = state_->take_tray_redraw(core);
  guard->unlock();
  last_emit_ns_ = monotonic_ns();
  emitted_once_ = true;
  if (redraw) redraw();
  const screen_activity::ScreenStatusDto status = screen_activity::finish_report(std::move(read));
  emit_screen_tick_text(platform_.events, screen_activity::screen_status_json_text(status));
  return true;
}

bool start_screen_sampler(SharedState& state, Platform platform) {
  try {
    auto sampler = std::make_shared<ScreenSampler>(state, platform);
    std::thread([sampler] {
      set_current_thread_name("tesmo-screen-sampler");
      sampler->run();
    }).detach();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tesmo
