#include "screen/screen_commands.hpp"

#include "json/text.hpp"
#include "json/uuid_text.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "screen/app_icons.hpp"
#include "screen/screen_export.hpp"

namespace tesmo {

namespace screen_activity {
ScreenProbes screen_probes(Platform& platform) {
  return ScreenProbes{platform.session, platform.frontmost, platform.idle, platform.clocks};
}
}  // namespace screen_activity

void emit_screen_tick_text(EventSink& sink, const std::string& status_json) {
  (void)sink.emit_all("tesmo://screen-tick", status_json);
}

namespace {

using screen_activity::ScreenStatusDto;
using screen_activity::ScreenTracker;
using tesmo_core::ActivityCategory;
using tesmo_core::Category;

enum class Tray : bool { Keep = false, Redraw = true };

// The end of every changing command: today's status under the lock, the tray snapshot when asked, the lock
// released, then the tray, the screen tick and state-changed.
CommandResult answer_with_today(CommandContext& ctx, OpenCoreAtNow& opened, Tray tray) {
  // Today's rows are read under the lock; the status is built from them after it is released.
  screen_activity::ScreenReportRead read =
      opened.core->screen_tracker.read_report_for_scope(opened.store, opened.now.seconds(), "today");
  std::function<void()> redraw;
  if (tray == Tray::Redraw && ctx.state->take_tray_redraw) redraw = ctx.state->take_tray_redraw(*opened.core);
  opened.core.unlock();
  if (redraw) redraw();
  const ScreenStatusDto status = screen_activity::finish_report(std::move(read));
  std::string text = screen_activity::screen_status_json_text(status);
  emit_screen_tick_text(ctx.platform.events, text);
  notify_windows(ctx.platform.events);
  return CommandValue::json_text(std::move(text));
}

CommandResult set_screen_tracking(CommandContext& ctx) {
  auto enabled = ctx.args.required_bool("enabled");
  if (!enabled) return std::unexpected(enabled.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  if (auto written = opened->store.set_metadata(screen_activity::kTrackingEnabledKey, *enabled ? "1" : "0");
      !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  AppCore& core = *opened->core;
  core.screen_tracker.set_enabled(*enabled);
  core.screen_tracking_flag->store(*enabled, std::memory_order_relaxed);
  // One sample at once, so the reply already names the frontmost application.
  if (*enabled) {
    (void)core.screen_tracker.poll_and_record(opened->store, opened->now.seconds(),
                                              screen_activity::screen_probes(ctx.platform));
  }
  return answer_with_today(ctx, *opened, Tray::Redraw);
}

CommandResult get_screen_status(CommandContext& ctx) {
  auto scope = ctx.args.optional_string("scope");
  if (!scope) return std::unexpected(scope.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  ScreenStatusDto status = opened->core->screen_tracker.build_dto_for_scope(
      opened->store, opened->now.seconds(), scope->value_or("today"));
  opened->core.unlock();
  return CommandValue::json_text(screen_activity::screen_status_json_text(status));
}

CommandResult get_screen_apps(CommandContext& ctx) {
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  auto apps = screen_activity::known_apps(opened->core->screen_tracker, opened->store, opened->now.seconds());
  opened->core.unlock();
  return nlohmann::ordered_json(apps);
}

// Takes no lock and never opens the store: icons answer even while the database cannot be opened.
CommandResult get_screen_app_icon(CommandContext& ctx) {
  auto app_id = ctx.args.required_string("appId");
  if (!app_id) return std::unexpected(app_id.error());
  auto png = screen_activity::app_icon_cached(ctx.platform.app_icons, trim_unicode_space(*app_id));
  if (!png) return std::unexpected(std::string("screen_icon_unavailable"));
  nlohmann::ordered_json bytes = nlohmann::ordered_json::array();
  for (unsigned char byte : *png) bytes.push_back(static_cast<int>(byte));
  return bytes;
}

// An array of strings; an element of another type is refused as the shell refuses a mistyped argument.
std::expected<std::vector<std::string>, std::string> string_list(CommandContext& ctx, std::string_view key) {
  const auto& raw = ctx.args.raw();
  auto found = raw.is_object() ? raw.find(std::string(key)) : raw.end();
  if (found == raw.end() || found->is_null()) {
    return std::unexpected(ctx.args.argument_error(key, "missing required key"));
  }
  if (!found->is_array()) return std::unexpected(ctx.args.argument_error(key, "expected an array"));
  std::vector<std::string> out;
  for (const auto& item : *found) {
    if (!item.is_string()) return std::unexpected(ctx.args.argument_error(key, "expected a string"));
    out.push_back(item.get<std::string>());
  }
  return out;
}

CommandResult set_screen_exclusions(CommandContext& ctx) {
  auto ids = string_list(ctx, "appIds");
  if (!ids) return std::unexpected(ids.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  if (auto set = opened->core->screen_tracker.set_excluded_apps(opened->store, *ids); !set) {
    return std::unexpected(set.error());
  }
  return answer_with_today(ctx, *opened, Tray::Redraw);
}

CommandResult pause_screen_tracking(CommandContext& ctx) {
  auto minutes = ctx.args.required_u32("minutes");
  if (!minutes) return std::unexpected(minutes.error());
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  ScreenTracker& tracker = opened->core->screen_tracker;
  if (*minutes > 0) {
    // Memory first: the pause holds even when storing its flag fails (the answer says so).
    tracker.pause_for_minutes(*minutes, opened->now.seconds(), screen_activity::continuous_ns(ctx.platform.clocks));
    if (auto persisted = tracker.persist_pause(opened->store); !persisted) return std::unexpected(persisted.error());
  } else {
    // Storage first: a pause whose end cannot be stored is not ended.
    if (auto written = opened->store.set_metadata(screen_activity::kPrivacyPauseKey, "0"); !written) {
      return std::unexpected(map_core_err(written.error()));
    }
    tracker.pause_for_minutes(0, opened->now.seconds(), 0);
  }
  return answer_with_today(ctx, *opened, Tray::Keep);
}

CommandResult delete_screen_activity(CommandContext& ctx) {
  auto id_text = ctx.args.required_string("id");
  if (!id_text) return std::unexpected(id_text.error());
  std::optional<tesmo_core::Uuid> id;
  auto opened = open_core_at_now(ctx, [&]() -> std::expected<void, std::string> {
    auto parsed = parse_uuid(*id_text, "screen activity id");
    if (!parsed) return std::unexpected(parsed.error());
    id = *parsed;
    return {};
  });
  if (!opened) return std::unexpected(opened.error());
  if (auto deleted = opened->store.delete_screen_activity(*id, opened->now); !deleted) {
    return std::unexpected(map_core_err(deleted.error()));
  }
  return answer_with_today(ctx, *opened, Tray::Keep);
}

// Both classification commands: the rule (and, by default, the history) in one store call, then a new run so
// that no run open before the change goes on under the old classification.
CommandResult classify(CommandContext& ctx, bool with_activity) {
  auto app_id = ctx.args.required_string("appId");
  if (!app_id) return std::unexpected(app_id.error());
  std::optional<std::string> activity_text;
  if (with_activity) {
    auto text = ctx.args.required_string("activityCategory");
    if (!text) return std::unexpected(text.error());
    activity_text = *text;
  }
  auto category_text = ctx.args.required_string("category");
  if (!category_text) return std::unexpected(category_text.error());
  auto reclassify_arg = ctx.args.optional_bool("reclassifyHistory");
  if (!reclassify_arg) return std::unexpected(reclassify_arg.error());

  std::optional<ActivityCategory> activity;
  std::optional<Category> category;
  auto opened = open_core_at_now(ctx, [&]() -> std::expected<void, std::string> {
    if (activity_text) {
      auto parsed = ActivityCategory::parse(*activity_text);
      if (!parsed) return std::unexpected(map_core_err(parsed.error()));
      activity = *parsed;
    }
    auto parsed = Category::parse(*category_text);
    if (!parsed) return std::unexpected(map_core_err(parsed.error()));
    category = *parsed;
    return {};
  });
  if (!opened) return std::unexpected(opened.error());
  const bool reclassify = reclassify_arg->value_or(true);
  tesmo_core::Result<void> saved =
      with_activity ? opened->store.upsert_user_app_classification(*app_id, *category, activity, opened->now, reclassify)
      : reclassify  ? opened->store.upsert_user_app_rule(*app_id, *category, opened->now)
                    : opened->store.set_app_category_for_future(*app_id, *category, opened->now);
  if (!saved) return std::unexpected(map_core_err(saved.error()));
  opened->core->screen_tracker.break_continuity();
  return answer_with_today(ctx, *opened, Tray::Keep);
}

CommandResult set_app_category(CommandContext& ctx) { return classify(ctx, false); }
CommandResult set_app_activity_category(CommandContext& ctx) { return classify(ctx, true); }

}  // namespace

void register_screen_commands(CommandRegistry& registry) {
  registry.add("set_screen_tracking", set_screen_tracking);
  registry.add("get_screen_status", get_screen_status);
  registry.add("get_screen_apps", get_screen_apps);
  registry.add("get_screen_app_icon", get_screen_app_icon);
  registry.add("set_screen_exclusions", set_screen_exclusions);
  registry.add("pause_screen_tracking", pause_screen_tracking);
  registry.add("delete_screen_activity", delete_screen_activity);
  registry.add("set_app_category", set_app_category);
  registry.add("set_app_activity_category", set_app_activity_category);
  registry.add("export_screen_data", export_screen_data);
}

}  // namespace tesmo
