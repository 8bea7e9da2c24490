#include "rest/model/rest_session.hpp"

#include <algorithm>
#include <vector>

#include "tesmo_core/store.hpp"

namespace tesmo::rest {

namespace {

constexpr std::uint32_t kPersistEverySec = 5;

std::string run_key(const State& state) { return std::string(kRunKeyPrefix) + state.id.text(); }

}  // namespace

std::expected<void, std::string> finish_record(tesmo_core::store::Store& store, const State& state) {
  auto encoded = encode_state(state);
  if (!encoded) return std::unexpected(encoded.error());
  std::vector<tesmo_core::store::MetadataEntry> entries{{run_key(state), *encoded}, {std::string(kActiveKey), ""}};
  if (auto written = store.set_metadata_entries(entries); !written) return std::unexpected(written.error().message());
  return {};
}

std::uint32_t Session::elapsed_at(std::uint64_t mono_ns) const {
  if (!state_ || !started_mono_ns_) return 0;
  std::uint64_t since = mono_ns > *started_mono_ns_ ? (mono_ns - *started_mono_ns_) / 1'000'000'000u : 0;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(state_->planned_sec, since));
}

std::expected<void, std::string> Session::begin(tesmo_core::store::Store& store, Kind kind, std::uint32_t planned_sec,
                                                const Preferences& preferences, bool automatic,
                                                std::int64_t started_at, std::uint64_t mono_ns) {
  if (state_) return std::unexpected(std::string("rest_space_already_running"));
  State state;
  state.id = tesmo_core::Uuid::generate_v4();
  state.kind = kind;
  state.scene = preferences.scene;
  state.automatic = automatic;
  state.hold_to_exit = preferences.hold_to_exit && !automatic;
  state.planned_sec = planned_sec;
  state.elapsed_sec = 0;
  state.started_at = started_at;
  auto encoded = encode_state(state);
  if (!encoded) return std::unexpected(encoded.error());
  if (auto written = store.set_metadata(kActiveKey, *encoded); !written) {
    return std::unexpected(written.error().message());
  }
  state_ = std::move(state);
  started_mono_ns_ = mono_ns;
  last_persisted_sec_ = 0;
  return {};
}

std::expected<std::optional<State>, std::string> Session::finish(tesmo_core::store::Store& store, End end,
                                                                 std::uint64_t mono_ns) {
  if (!state_) return std::optional<State>();
  if (!state_->end) {
    if (started_mono_ns_ && end != End::Sleep && end != End::Interrupted) state_->elapsed_sec = elapsed_at(mono_ns);
    state_->end = end;
    started_mono_ns_.reset();
  }
  State ended = *state_;
  if (auto written = finish_record(store, ended); !written) return std::unexpected(written.error());
  state_.reset();
  return ended;
}

std::expected<TickReport, std::string> Session::tick(tesmo_core::store::Store& store, std::uint64_t mono_ns) {
  if (!state_) return TickReport(TickQuiet{});
  if (state_->end) {
    // An earlier journal write failed: try it again.
    State ended = *state_;
    if (auto written = finish_record(store, ended); !written) return std::unexpected(written.error());
    state_.reset();
    return TickReport(TickFinished{std::move(ended)});
  }
  const std::uint32_t elapsed = elapsed_at(mono_ns);
  if (elapsed >= state_->planned_sec) {
    auto finished = finish(store, End::Completed, mono_ns);
    if (!finished) return std::unexpected(finished.error());
    return TickReport(TickFinished{std::move(**finished)});
  }
  if (elapsed == state_->elapsed_sec) return TickReport(TickQuiet{});
  state_->elapsed_sec = elapsed;
  if (elapsed >= last_persisted_sec_ + kPersistEverySec) {
    auto encoded = encode_state(*state_);
    if (!encoded) return std::unexpected(encoded.error());
    if (auto written = store.set_metadata(kActiveKey, *encoded); !written) {
      return std::unexpected(written.error().message());
    }
    last_persisted_sec_ = elapsed;
  }
  return TickReport(TickProgress{*state_});
}

std::expected<void, std::string> Session::recover(tesmo_core::store::Store& store) {
  auto stored = store.get_metadata(kActiveKey);
  if (!stored) return std::unexpected(stored.error().message());
  if (!*stored || (*stored)->empty()) return {};
  auto state = parse_state(**stored);
  if (!state) {
    // Kept aside for inspection and the row emptied in one transaction: a record no run can read would
    // otherwise leave every later start with its recovery pending and Rest Space refused for good.
    std::vector<tesmo_core::store::MetadataEntry> entries{{std::string(kUnreadableActiveKey), **stored},
                                                          {std::string(kActiveKey), ""}};
    if (auto written = store.set_metadata_entries(entries); !written) {
      return std::unexpected(written.error().message());
    }
    return {};
  }
  state->end = End::Interrupted;
  return finish_record(store, *state);
}

}  // namespace tesmo::rest
