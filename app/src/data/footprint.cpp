#include "data/footprint.hpp"

#include "rest/model/rest_records.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"

namespace tesmo {

namespace time = tesmo_core::time;

std::uint32_t narrow_footprint_days(std::uint32_t days) { return days == 30 || days == 90 ? days : 7; }

std::expected<FootprintParts, std::string> read_footprint(tesmo_core::store::Store& store, time::Timestamp now,
                                                          std::uint32_t requested_days,
                                                          const tesmo_core::store::TaskListRead* tasks,
                                                          KeptReads* kept) {
  const std::uint32_t days = narrow_footprint_days(requested_days);
  auto window = store.summaries_window(now, days);
  if (!window) return std::unexpected(map_core_err(window.error()));
  auto bounds = store.focus_window_bounds(now, days);
  if (!bounds) return std::unexpected(map_core_err(bounds.error()));
  auto today = store.zone().day_at(now);
  if (!today) return std::unexpected(map_core_err(today.error()));
  std::optional<Shared<std::vector<tesmo_core::FocusSession>>> sessions;
  if (kept != nullptr) sessions = kept->sessions(*today, days);
  if (!sessions) {
    std::optional<tesmo_core::store::TaskTitles> titles;
    if (tasks != nullptr) titles = tasks->titles();
    auto read = store.focus_sessions_window(now, days, titles ? &*titles : nullptr);
    if (!read) return std::unexpected(map_core_err(read.error()));
    sessions.emplace(std::move(*read));
    if (kept != nullptr) kept->keep_sessions(*today, days, *sessions);
  }

  auto first = time::parse_date(window->from);
  auto last = time::parse_date(window->to);
  if (!first || !last) return std::unexpected(std::string("invalid footprint range"));
  auto first_day = store.zone().bounds(*first);
  if (!first_day) return std::unexpected(map_core_err(first_day.error()));
  auto last_day = store.zone().bounds(*last);
  if (!last_day) return std::unexpected(map_core_err(last_day.error()));
  auto rest_window = time::Interval::create(first_day->start(), last_day->end());
  if (!rest_window) return std::unexpected(map_core_err(rest_window.error()));
  std::optional<Shared<std::vector<tesmo_core::store::MetadataEntry>>> runs;
  if (kept != nullptr) runs = kept->rest_runs();
  if (!runs) {
    auto read = store.metadata_with_prefix(rest::kRunKeyPrefix);
    if (!read) return std::unexpected(map_core_err(read.error()));
    runs.emplace(std::move(*read));
    if (kept != nullptr) kept->keep_rest_runs(*runs);
  }
  auto heatmap = store.heatmap_84_days(now);
  if (!heatmap) return std::unexpected(map_core_err(heatmap.error()));
  return FootprintParts{days,           std::move(*window), *bounds, std::move(*sessions), *rest_window,
                        std::move(*runs), std::move(*heatmap)};
}

template <class Fields>
void write_fields(Fields& out, const FootprintParts& parts, const time::ReportZone& zone) {
  out.field("days", parts.days);
  out.field("firstDate", parts.window.from);
  out.field("lastDate", parts.window.to);
  out.objects("summaries", parts.window.summaries);
  out.objects("sessions", *parts.sessions, zone, parts.session_window);
  out.objects("rests", footprint_rests(*parts.rest_runs, parts.rest_window, zone));
  out.objects("heatmap", parts.heatmap);
}

template void write_fields(JsonWriter&, const FootprintParts&, const time::ReportZone&);
template void write_fields(OrderedJsonFields&, const FootprintParts&, const time::ReportZone&);

std::size_t footprint_text_estimate(const FootprintParts& parts) {
  // Rough sizes of one written element, so that the text is seldom moved while it grows.
  return 256 + parts.window.summaries.size() * 180 + parts.sessions->size() * 400 + parts.rest_runs->size() * 100 +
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
