#include "data/footprint.hpp"

#include <algorithm>

#include "rest/model/rest_records.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"

namespace tesmo {

namespace time = tesmo_core::time;

std::uint32_t narrow_footprint_days(std::uint32_t days) { return days == 30 || days == 90 ? days : 7; }

std::expected<FootprintParts, std::string> read_footprint(tesmo_core::store::Store& store, time::Timestamp now,
                                                          std::uint32_t requested_days) {
  FootprintReads reads(store.zone(), now, requested_days, false);
  std::vector<StoreReaders::Job> jobs;
  reads.add_jobs(jobs);
  StoreReaders::Round(nullptr, jobs).finish(store);
  return reads.assemble(store);
}

namespace {
// The longest part of the session window that one reader walks: a 90-day window is read in six.
constexpr std::uint32_t kSessionPartDays = 15;
}  // namespace

FootprintReads::FootprintReads(const time::ReportZone& zone, time::Timestamp now, std::uint32_t days, bool split,
                               const tesmo_core::store::TaskListRead* tasks)
    : now_(now), days_(narrow_footprint_days(days)), tasks_(tasks) {
  const std::uint32_t parts = (days_ + kSessionPartDays - 1) / kSessionPartDays;
  if (!split || parts < 2) return;
  // A day that cannot be placed leaves the window to be read whole, which reports it as before.
  auto today = zone.day_at(now);
  if (!today) return;
  const std::chrono::sys_days last{*today};
  const std::chrono::sys_days first = last - std::chrono::days(days_ - 1);
  for (std::uint32_t part = 0; part < parts; ++part) {
    const std::chrono::sys_days to = last - std::chrono::days(part * kSessionPartDays);
    const std::chrono::sys_days from = std::max(first, to - std::chrono::days(kSessionPartDays - 1));
    const time::LocalDate from_day{from};
    const time::LocalDate to_day{to};
    if (!from_day.ok() || !to_day.ok()) {
      session_parts_.clear();
      return;
    }
    session_parts_.push_back(SessionPart{from_day, to_day, std::nullopt});
  }
}

void FootprintReads::add_jobs(std::vector<StoreReaders::Job>& jobs) {
  // The longest reads first, so that the short ones fill in behind them.
  if (session_parts_.empty()) {
    jobs.emplace_back([this](tesmo_core::store::Store& store) {
      std::optional<tesmo_core::store::TaskTitles> titles;
      if (tasks_ != nullptr) titles = tasks_->titles();
      sessions_ = store.focus_sessions_window(now_, days_, titles ? &*titles : nullptr);
    });
  }
  for (SessionPart& part : session_parts_) {
    jobs.emplace_back(
        [&part](tesmo_core::store::Store& store) { part.sessions = store.list_focus_sessions(part.from, part.to); });
  }
  jobs.emplace_back(
      [this](tesmo_core::store::Store& store) { runs_ = store.metadata_with_prefix(rest::kRunKeyPrefix); });
  jobs.emplace_back([this](tesmo_core::store::Store& store) {
    window_ = store.summaries_window(now_, days_);
    bounds_ = store.focus_window_bounds(now_, days_);
    heatmap_ = store.heatmap_84_days(now_);
  });
}

bool FootprintReads::failed() const {
  auto failed = [](const auto& read) { return read.has_value() && !read->has_value(); };
  return failed(window_) || failed(bounds_) || failed(heatmap_) || failed(runs_) || failed(sessions_) ||
         std::any_of(session_parts_.begin(), session_parts_.end(),
                     [&](const SessionPart& part) { return failed(part.sessions); });
}

std::expected<FootprintParts, std::string> FootprintReads::assemble(tesmo_core::store::Store& own) {
  if (!session_parts_.empty()) {
    std::vector<std::vector<tesmo_core::FocusSession>> lists;
    for (SessionPart& part : session_parts_) {
      if (!part.sessions || !*part.sessions) break;
      lists.push_back(std::move(**part.sessions));
    }
    std::optional<std::vector<tesmo_core::FocusSession>> joined;
    if (lists.size() == session_parts_.size()) joined = join_session_lists(std::move(lists));
    // A part that failed, or parts that do not join, are read again as one list: its order and its error are
    // then exactly the whole window's.
    if (joined) {
      sessions_.emplace(std::move(*joined));
    } else {
      sessions_ = own.focus_sessions_window(now_, days_);
    }
  }
  auto& window = *window_;
  if (!window) return std::unexpected(map_core_err(window.error()));
  auto& bounds = *bounds_;
  if (!bounds) return std::unexpected(map_core_err(bounds.error()));
  auto& sessions = *sessions_;
  if (!sessions) return std::unexpected(map_core_err(sessions.error()));

  auto first = time::parse_date(window->from);
  auto last = time::parse_date(window->to);
  if (!first || !last) return std::unexpected(std::string("invalid footprint range"));
  auto first_day = own.zone().bounds(*first);
  if (!first_day) return std::unexpected(map_core_err(first_day.error()));
  auto last_day = own.zone().bounds(*last);
  if (!last_day) return std::unexpected(map_core_err(last_day.error()));
  auto rest_window = time::Interval::create(first_day->start(), last_day->end());
  if (!rest_window) return std::unexpected(map_core_err(rest_window.error()));
  auto& runs = *runs_;
  if (!runs) return std::unexpected(map_core_err(runs.error()));
  auto& heatmap = *heatmap_;
  if (!heatmap) return std::unexpected(map_core_err(heatmap.error()));
  return FootprintParts{days_,        std::move(*window), *bounds, std::move(*sessions), *rest_window,
                        std::move(*runs), std::move(*heatmap)};
}

std::optional<std::vector<tesmo_core::FocusSession>> join_session_lists(
    std::vector<std::vector<tesmo_core::FocusSession>> newest_first) {
  std::vector<tesmo_core::FocusSession> joined;
  std::size_t total = 0;
  for (const auto& list : newest_first) total += list.size();
  joined.reserve(total);
  for (auto& list : newest_first) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      tesmo_core::FocusSession& session = list[i];
      // The session across the seam ends the newer list and opens the older one, read the same in both.
      if (i == 0 && !joined.empty() && joined.back() == session) continue;
      if (!joined.empty() && joined.back().start_at <= session.start_at) return std::nullopt;
      joined.push_back(std::move(session));
    }
  }
  return joined;
}

template <class Fields>
void write_fields(Fields& out, const FootprintParts& parts, const time::ReportZone& zone) {
  out.field("days", parts.days);
  out.field("firstDate", parts.window.from);
  out.field("lastDate", parts.window.to);
  out.objects("summaries", parts.window.summaries);
  out.objects("sessions", parts.sessions, zone, parts.session_window);
  out.objects("rests", footprint_rests(parts.rest_runs, parts.rest_window, zone));
  out.objects("heatmap", parts.heatmap);
}

template void write_fields(JsonWriter&, const FootprintParts&, const time::ReportZone&);
template void write_fields(OrderedJsonFields&, const FootprintParts&, const time::ReportZone&);

std::size_t footprint_text_estimate(const FootprintParts& parts) {
  // Rough sizes of one written element, so that the text is seldom moved while it grows.
  return 256 + parts.window.summaries.size() * 180 + parts.sessions.size() * 400 + parts.rest_runs.size() * 100 +
         parts.heatmap.size() * 70;
}

std::expected<std::string, std::string> footprint_json_text(const FootprintParts& parts,
                                                            const time::ReportZone& zone) {
  return object_text(footprint_text_estimate(parts), parts, zone);
}

void register_footprint_commands(CommandRegistry& registry) {
  registry.add("get_footprint", [](CommandContext& ctx) -> CommandResult {
    auto days = ctx.args.required_u32("days");
    if (!days) return std::unexpected(days.error());
    auto opened = open_core_at_now(ctx);
    if (!opened) return std::unexpected(opened.error());
    auto parts = read_footprint(opened->store, opened->now, *days);
    if (!parts) return std::unexpected(parts.error());
    const tesmo_core::time::ReportZone zone = opened->store.zone();
    opened->core.unlock();
    auto text = footprint_json_text(*parts, zone);
    if (!text) return std::unexpected(std::move(text.error()));
    return CommandValue::json_text(std::move(*text));
  });
}

}  // namespace tesmo
