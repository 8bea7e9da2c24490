#pragma once
// Holds or ends a real Rest Space break in AppCore's session, for tests of what a running break refuses.

#include <stdexcept>

#include "rest/model/rest_session.hpp"
#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"

namespace tesmo::testing {

// Call with the AppCore lock held (inside with_core). Opens the store when it is closed.
inline void hold_rest_break(AppCore& core, Clocks& clocks, bool held) {
  auto store = core.ensure_open();
  if (!store) throw std::runtime_error("store: " + store.error());
  const std::uint64_t mono = core.sample_timer_clock();
  if (!held) {
    if (auto ended = core.rest_session.finish(**store, rest::End::Exited, mono); !ended) {
      throw std::runtime_error("rest finish: " + ended.error());
    }
    return;
  }
  if (core.rest_session.held()) return;
  auto now = wall_now(clocks);
  if (!now) throw std::runtime_error("wall clock: " + now.error());
  if (auto begun = core.rest_session.begin(**store, rest::Kind::Eye, 20, core.rest_preferences, false, now->seconds(),
                                           mono);
      !begun) {
    throw std::runtime_error("rest begin: " + begun.error());
  }
}

}  // namespace tesmo::testing
