#pragma once
// The prelude of a command body that works on the store, after its arguments are decoded: lock AppCore, read the
// wall clock when the body needs it, open the store. The first step that fails is the answer and nothing after it
// runs, so the errors keep this order: no state or a poisoned lock → "storage_unavailable"; the wall clock's
// error ("system_clock_invalid", "invalid:UTC timestamp"); the open's error (ensure_open). A body that must refuse
// something before the store is opened does it between the clock and the open (`before_open`); a body whose
// steps come in another order (the timer commands, which sample the timer clock too) takes them one by one.
//
// The lock is held by the answer: the body releases it (core.unlock()) before it emits events or waits for the
// main thread, as the lock rules ask.

#include <expected>
#include <string>
#include <utility>

#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/command.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

// AppCore locked with its store open.
struct OpenCore {
  CoreLock core;
  tesmo_core::store::Store& store;
};

// The same, with the wall clock read between the lock and the open.
struct OpenCoreAtNow : OpenCore {
  tesmo_core::time::Timestamp now;
};

// Locks AppCore; a command without state (a test of the dispatcher alone) answers like a poisoned lock.
std::expected<CoreLock, std::string> lock_command_core(CommandContext& ctx);

// Lock, then open.
std::expected<OpenCore, std::string> open_core(CommandContext& ctx);

// Lock, wall clock, `before_open` (a callable answering std::expected<void, std::string>: its error is the answer
// and the store is not opened), then open.
template <class BeforeOpen>
std::expected<OpenCoreAtNow, std::string> open_core_at_now(CommandContext& ctx, BeforeOpen&& before_open) {
  auto core = lock_command_core(ctx);
  if (!core) return std::unexpected(core.error());
  auto now = wall_now(ctx.platform.clocks);
  if (!now) return std::unexpected(now.error());
  if (auto checked = std::forward<BeforeOpen>(before_open)(); !checked) return std::unexpected(checked.error());
  auto store = (*core)->ensure_open();
  if (!store) return std::unexpected(store.error());
  return OpenCoreAtNow{{std::move(*core), **store}, *now};
}

// Lock, wall clock, then open.
std::expected<OpenCoreAtNow, std::string> open_core_at_now(CommandContext& ctx);

// A setting the windows show: lock and open, store `value` under `key` (a failed write answers its mapped code
// and changes nothing), then let `apply` update AppCore's cached copy, release the lock and tell every window.
template <class Apply>
std::expected<void, std::string> save_shown_setting(CommandContext& ctx, std::string_view key, std::string_view value,
                                                    Apply&& apply) {
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  if (auto written = opened->store.set_metadata(key, value); !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  std::forward<Apply>(apply)(*opened->core);
  opened->core.unlock();
  notify_windows(ctx.platform.events);
  return {};
}

}  // namespace tesmo
