#pragma once
// The one Rest Space break in progress, held in AppCore. It journals the running break under
// "rest_space_active" (rewritten at most once per 5 seconds of progress) so that a break cut short by a crash
// is still recorded as "interrupted" at the next start, and writes every finished break once under
// "rest_space_run:" + its id. It opens no window and emits nothing; every call comes with the AppCore lock held
// and with the monotonic nanoseconds of AppCore::sample_timer_clock (a clock that stops while the machine sleeps).
// Errors are texts: "rest_space_already_running", or the store's or the JSON writer's message.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "rest/model/rest_records.hpp"

namespace tesmo_core::store {
class Store;
}

namespace tesmo::rest {

// Where start-up sets aside a running-break record it cannot read, so that it neither blocks every later break
// nor is lost for inspection.
inline constexpr std::string_view kUnreadableActiveKey = "rest_space_active_unreadable";

// Writes the finished break under "rest_space_run:" + id and empties "rest_space_active", in one transaction.
std::expected<void, std::string> finish_record(tesmo_core::store::Store& store, const State& state);

struct TickQuiet {};  // nothing to report: no break, or the elapsed second did not move
struct TickProgress {
  State state;  // the running break, end absent
};
struct TickFinished {
  State state;  // the break just journaled, with its end
};
using TickReport = std::variant<TickQuiet, TickProgress, TickFinished>;

class Session {
 public:
  // Begins a break: refused while one is held (running, or ended and not yet journaled). The scene comes from
  // the preferences; the hold is offered only for a break the user started (an automatic one never needs it).
  std::expected<void, std::string> begin(tesmo_core::store::Store& store, Kind kind, std::uint32_t planned_sec,
                                         const Preferences& preferences, bool automatic, std::int64_t started_at,
                                         std::uint64_t mono_ns);
  // Once a second: progress, completion when the planned time ran out, or the retry of a journal write that
  // failed before.
  std::expected<TickReport, std::string> tick(tesmo_core::store::Store& store, std::uint64_t mono_ns);
  // At store open: a break a previous process left running is journaled "interrupted" with its persisted
  // progress. A record that cannot be read is moved to kUnreadableActiveKey and the row emptied.
  static std::expected<void, std::string> recover(tesmo_core::store::Store& store);

  // Ends the held break with `end` and journals it; the break that was journaled, or none when none was held.
  // A running break takes its elapsed seconds at `mono_ns`, except after "sleep" or "interrupted", where the
  // last ticked value stands; a break that already ended keeps its end. A failed write keeps it held with its
  // end, for the next tick to retry.
  std::expected<std::optional<State>, std::string> finish(tesmo_core::store::Store& store, End end,
                                                          std::uint64_t mono_ns);

  // The held break: running (end absent) or ended and waiting for its journal write.
  const std::optional<State>& held() const { return state_; }
  bool running() const { return state_.has_value() && !state_->end.has_value(); }
  // Seconds since the break began at `mono_ns`, never above its plan; 0 without a start instant.
  std::uint32_t elapsed_at(std::uint64_t mono_ns) const;

 private:
  std::optional<State> state_;
  std::optional<std::uint64_t> started_mono_ns_;
  std::uint32_t last_persisted_sec_ = 0;
};

}  // namespace tesmo::rest
