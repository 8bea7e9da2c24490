#include "focus/focus_dtos.hpp"

#include <algorithm>
#include <utility>

#include "json/json_text.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {
namespace {

constexpr const char* kUnknownTime = "--:--";

std::string local_time_or_unknown(std::int64_t seconds, const tesmo_core::time::ReportZone& zone) {
  auto at = tesmo_core::time::Timestamp::create(seconds);
  if (!at) return kUnknownTime;
  auto local = zone.format_local(*at);
  if (!local) return kUnknownTime;
  return std::move(local->time);
}

// end - start, and 0 when end is not after start (compared first, so no value can overflow).
std::int64_t span_sec(std::int64_t start, std::int64_t end) {
  if (end <= start) return 0;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(end) - static_cast<std::uint64_t>(start));
}

std::optional<std::string> id_text(const std::optional<tesmo_core::Uuid>& id) {
  if (!id) return std::nullopt;
  return id->text();
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const ActiveFocusSegmentDto& segment) {
  out = nlohmann::ordered_json::object();
  out["seq"] = segment.seq;
  out["startAt"] = segment.start_at;
  out["endAt"] = segment.end_at;
  out["durationSec"] = segment.duration_sec;
}

void to_json(nlohmann::ordered_json& out, const ActiveFocusDto& focus) {
  out = nlohmann::ordered_json::object();
  out["logicalSessionId"] = focus.logical_session_id;
  out["taskId"] = nullable(focus.task_id);
  out["taskTitle"] = nullable(focus.task_title);
  out["status"] = focus.status;
  out["startedAt"] = focus.started_at;
  out["elapsedSec"] = focus.elapsed_sec;
  out["confirmedSegmentsSec"] = focus.confirmed_segments_sec;
  out["segmentCount"] = focus.segment_count;
  out["pauseReason"] = nullable(focus.pause_reason);
  out["needsRecoveryAck"] = focus.needs_recovery_ack;
  out["checkpointIntervalSec"] = focus.checkpoint_interval_sec;
  out["segments"] = focus.segments;
}

void to_json(nlohmann::ordered_json& out, const FocusSettlementDto& settlement) {
  out = nlohmann::ordered_json::object();
  out["logicalSessionId"] = settlement.logical_session_id;
  out["taskId"] = nullable(settlement.task_id);
  out["settledAt"] = settlement.settled_at;
  out["segmentCount"] = settlement.segment_count;
  out["totalDurationSec"] = settlement.total_duration_sec;
  out["sessionIds"] = settlement.session_ids;
}

template <class Fields>
void write_fields(Fields& out, const tesmo_core::FocusSession& session, const tesmo_core::time::ReportZone& zone,
                  const tesmo_core::time::Interval& window) {
  out.field("id", session.id);
  out.field("taskId", session.task_id);
  out.field("taskTitle", session.task_title);
  out.field("projectName", session.project_name);
  out.field("startAt", session.start_at);
  out.field("endAt", session.end_at);
  out.field("startTimeLocal", local_time_or_unknown(session.start_at, zone));
  out.field("endTimeLocal", local_time_or_unknown(session.end_at, zone));
  out.field("durationSec", session.duration_sec);
  out.field("windowDurationSec", span_sec(std::max(window.start().seconds(), session.start_at),
                                          std::min(window.end().seconds(), session.end_at)));
  out.field("dateStr", session.date_str);
  out.field("source", session.source);
  out.field("sessionNote", session.session_note);
}

template void write_fields(JsonWriter&, const tesmo_core::FocusSession&, const tesmo_core::time::ReportZone&,
                           const tesmo_core::time::Interval&);
template void write_fields(OrderedJsonFields&, const tesmo_core::FocusSession&, const tesmo_core::time::ReportZone&,
                           const tesmo_core::time::Interval&);

ActiveFocusDto snapshot_to_dto(tesmo_core::timer::TimerSnapshot snapshot, tesmo_core::store::Store& store) {
  tesmo_core::ActiveFocus& focus = snapshot.focus;
  ActiveFocusDto dto;
  dto.logical_session_id = focus.logical_session_id.text();
  if (focus.task_id) {
    dto.task_id = focus.task_id->text();
    auto task = store.get_task(*focus.task_id);
    if (task) dto.task_title = std::move(task->title);
  }
  dto.status = focus.status == tesmo_core::ActiveFocusStatus::Running ? "running" : "paused";
  dto.started_at = focus.started_at.seconds();
  dto.elapsed_sec = snapshot.elapsed_sec;
  dto.confirmed_segments_sec = focus.confirmed_segments_sec();
  dto.segment_count = focus.segments.size();
  if (focus.pause_reason) dto.pause_reason = std::string(focus.pause_reason->text());
  dto.needs_recovery_ack = focus.needs_recovery_ack;
  dto.checkpoint_interval_sec = static_cast<std::uint64_t>(tesmo_core::timer::kCheckpointIntervalSec);
  dto.segments.reserve(focus.segments.size());
  for (const tesmo_core::ActiveFocusSegment& segment : focus.segments) {
    const std::int64_t start = segment.start_at.seconds();
    const std::int64_t end = segment.end_at.seconds();
    dto.segments.push_back(ActiveFocusSegmentDto{segment.seq, start, end, span_sec(start, end)});
  }
  return dto;
}

FocusSettlementDto settlement_to_dto(tesmo_core::timer::FocusSettlement settlement) {
  FocusSettlementDto dto;
  dto.logical_session_id = settlement.logical_session_id.text();
  dto.task_id = id_text(settlement.task_id);
  dto.settled_at = settlement.settled_at.seconds();
  dto.segment_count = settlement.segment_count;
  dto.total_duration_sec = settlement.total_duration_sec;
  dto.session_ids.reserve(settlement.session_ids.size());
  for (const tesmo_core::Uuid& id : settlement.session_ids) dto.session_ids.push_back(id.text());
  return dto;
}

}  // namespace tesmo
