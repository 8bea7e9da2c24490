#pragma once
// Focus history, the focus in progress and its settlement as the web application sees them. Every key is
// always written, in declaration order; an absent value is null.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "json/json_fields.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/time.hpp"
#include "tesmo_core/timer.hpp"

namespace tesmo_core::store {
class Store;
}

namespace tesmo {

// One closed segment of the focus in progress.
struct ActiveFocusSegmentDto {
  std::int64_t seq = 0;
  std::int64_t start_at = 0;
  std::int64_t end_at = 0;
  std::int64_t duration_sec = 0;  // max(0, end_at - start_at)

  bool operator==(const ActiveFocusSegmentDto&) const = default;
};

// The focus in progress: reply of the focus commands, payload of "tesmo://timer-tick", bootstrap activeFocus.
struct ActiveFocusDto {
  std::string logical_session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> task_title;  // read now from the store; null without a task or when unreadable
  std::string status;                     // "running" or "paused"
  std::int64_t started_at = 0;
  std::int64_t elapsed_sec = 0;
  std::int64_t confirmed_segments_sec = 0;
  std::uint64_t segment_count = 0;
  std::optional<std::string> pause_reason;
  bool needs_recovery_ack = false;
  std::uint64_t checkpoint_interval_sec = 5;
  std::vector<ActiveFocusSegmentDto> segments;

  bool operator==(const ActiveFocusDto&) const = default;
};

// The receipt of one settled focus: reply of focus_finish.
struct FocusSettlementDto {
  std::string logical_session_id;
  std::optional<std::string> task_id;
  std::int64_t settled_at = 0;
  std::int64_t segment_count = 0;
  std::int64_t total_duration_sec = 0;
  std::vector<std::string> session_ids;

  bool operator==(const FocusSettlementDto&) const = default;
};

void to_json(nlohmann::ordered_json& out, const ActiveFocusSegmentDto& segment);
void to_json(nlohmann::ordered_json& out, const ActiveFocusDto& focus);
void to_json(nlohmann::ordered_json& out, const FocusSettlementDto& settlement);

// The keys of one finished focus session inside a history window, in order, read from the record. Never fails:
// startTimeLocal and endTimeLocal are "%H:%M" in the report zone, or "--:--" when the instant cannot be placed;
// windowDurationSec counts only the part of the session inside `window`, the span the caller reports.
template <class Fields>
void write_fields(Fields& out, const tesmo_core::FocusSession& session, const tesmo_core::time::ReportZone& zone,
                  const tesmo_core::time::Interval& window);

// Never fails. With a task, its title is read from the store now (one keyed read); a read that fails for any
// reason gives a null title. The store is only read.
ActiveFocusDto snapshot_to_dto(tesmo_core::timer::TimerSnapshot snapshot, tesmo_core::store::Store& store);
FocusSettlementDto settlement_to_dto(tesmo_core::timer::FocusSettlement settlement);

}  // namespace tesmo
