// The wellness reminder commands and the water count. Every setting is written to the store first, and a
// command that writes two keys writes them in one transaction, so a failure leaves both the store and the values
// in AppCore as they were. Events, the tray and reminders go out after the lock is released.
#include <algorithm>
#include <limits>

#include "i18n/i18n.hpp"
#include "notify/reminders.hpp"
#include "rest/rest_commands.hpp"
#include "rest/water_count.hpp"
#include "rest/wellness_gentle.hpp"
#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"

namespace tesmo {

namespace {

constexpr std::uint32_t kMaxEyeRestMin = 180;
constexpr std::uint32_t kMaxWaterMin = 240;
constexpr std::uint32_t kMaxBreatheMin = 240;
constexpr std::string_view kReminderUnavailable = "reminder_unavailable";

std::string reminder_unavailable() { return std::string(kReminderUnavailable); }

// A lock that cannot be used answers "reminder_unavailable" in the two commands that take notices by id.
std::expected<CoreLock, std::string> lock_for_notices(SharedState& state) {
  auto core = lock_core(state);
  if (!core) return std::unexpected(reminder_unavailable());
  return core;
}

std::function<void()> tray_redraw(SharedState& state, AppCore& core) {
  return state.take_tray_redraw ? state.take_tray_redraw(core) : std::function<void()>{};
}

CommandResult set_wellness_reminders(CommandContext& ctx) {
  const auto& raw = ctx.args.raw();
  auto it = raw.is_object() ? raw.find("config") : raw.end();
  if (it == raw.end() || it->is_null()) return std::unexpected(ctx.args.argument_error("config", "missing required key"));
  if (!it->is_object()) return std::unexpected(ctx.args.argument_error("config", "expected an object"));
  auto read = read_wellness_config(*it);
  if (!read) return std::unexpected(ctx.args.argument_error("config", read.error()));
  WellnessConfigDto config = *read;
  config.eye_rest_min = std::min(config.eye_rest_min, kMaxEyeRestMin);
  config.water_min = std::min(config.water_min, kMaxWaterMin);
  config.breathe_min = std::min(config.breathe_min, kMaxBreatheMin);

  auto open = open_core(ctx);
  if (!open) return std::unexpected(open.error());
  auto text = encode_wellness_config(config);
  if (!text) return std::unexpected(std::string(kStorageError));
  if (auto written = open->store.set_metadata(kWellnessConfigKey, *text); !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  open->core->wellness_config = config;
  open->core.unlock();
  notify_windows(ctx.platform.events);
  return nlohmann::ordered_json(config);
}

CommandResult trigger_wellness_reminder(CommandContext& ctx) {
  auto kind = ctx.args.required_string("kind");
  if (!kind) return std::unexpected(kind.error());
  const bool english = i18n::current_is_english();
  auto queue = [&](std::string_view title, std::string_view body) {
    (void)queue_reminder(ctx.platform, ctx.state, *kind, i18n::tr(english, title), i18n::tr(english, body));
  };
  if (*kind == "eye") {
    queue(wellness::kEyeTitle, wellness::kEyeBody);
  } else if (*kind == "water") {
    queue(wellness::kWaterTitle, wellness::kWaterBody);
  } else if (*kind == "breathe") {
    queue(wellness::kBreatheTitle, wellness::kBreatheBody);
  } else if (*kind == "todo") {
    std::optional<std::string> title;
    {
      auto open = open_core(ctx);
      if (!open) return std::unexpected(open.error());
      title = wellness::first_open_task_title(open->store);
    }
    if (!title) {
      deliver_reminder(ctx.platform, ctx.state, "todo", i18n::tr(english, "All tasks cleared"),
                       i18n::tr(english, "No unfinished tasks. Enjoy your focus time."));
    } else {
      deliver_reminder(ctx.platform, ctx.state, "todo", wellness::kStalledTitle,
                       i18n::tr_current_params(wellness::kStalledTemplate, {{"title", *title}}));
    }
  } else {
    return std::unexpected(std::string("invalid:reminder_kind"));
  }
  return nullptr;
}

CommandResult acknowledge_wellness_notice(CommandContext& ctx) {
  auto id = ctx.args.required_string("id");
  if (!id) return std::unexpected(id.error());
  auto core = lock_for_notices(*ctx.state);
  if (!core) return std::unexpected(core.error());
  if (auto db = (*core)->ensure_open(); !db) return std::unexpected(db.error());
  auto notices = (*core)->wellness_notices;
  remove_notice_by_id(notices, *id);
  auto text = encode_wellness_notices(notices);
  if (!text) return std::unexpected(reminder_unavailable());
  if (!(*core)->store) return std::unexpected(std::string(kStorageUnavailable));
  if (auto written = (*core)->store->set_metadata(kWellnessNoticesKey, *text); !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  (*core)->wellness_notices = std::move(notices);
  auto redraw = tray_redraw(*ctx.state, **core);
  core->unlock();
  if (redraw) redraw();
  notify_windows(ctx.platform.events);
  return nullptr;
}

// Absent: 10 minutes; 0: one minute; otherwise the minutes, at most 120, in seconds.
std::int64_t snooze_seconds(std::optional<std::uint32_t> minutes) {
  if (!minutes) return 10 * 60;
  if (*minutes == 0) return 60;
  return static_cast<std::int64_t>(std::min<std::uint32_t>(*minutes, 120)) * 60;
}

CommandResult snooze_wellness_notice(CommandContext& ctx) {
  auto id = ctx.args.required_string("id");
  if (!id) return std::unexpected(id.error());
  auto minutes = ctx.args.optional_u32("minutes");
  if (!minutes) return std::unexpected(minutes.error());
  const std::int64_t length = snooze_seconds(*minutes);
  auto now = wall_now(ctx.platform.clocks);
  if (!now) return std::unexpected(now.error());
  const std::int64_t deliver_at =
      now->seconds() > std::numeric_limits<std::int64_t>::max() - length ? std::numeric_limits<std::int64_t>::max()
                                                                          : now->seconds() + length;

  auto core = lock_for_notices(*ctx.state);
  if (!core) return std::unexpected(core.error());
  if (auto db = (*core)->ensure_open(); !db) return std::unexpected(db.error());
  const auto& current = (*core)->wellness_notices;
  auto found = std::find_if(current.begin(), current.end(), [&](const WellnessNotice& n) { return n.id == *id; });
  if (found == current.end()) return std::unexpected(std::string("not_found:wellness_notice"));
  SnoozedWellnessNotice snoozed{found->id, found->kind, found->title, found->body, deliver_at};
  auto pending = current;
  remove_notice_by_id(pending, *id);
  auto later = (*core)->snoozed_wellness_notices;
  remove_snoozed_notice_by_id(later, *id);
  later.push_back(std::move(snoozed));
  auto pending_text = encode_wellness_notices(pending);
  auto later_text = encode_snoozed_wellness_notices(later);
  if (!pending_text || !later_text) return std::unexpected(reminder_unavailable());
  if (!(*core)->store) return std::unexpected(std::string(kStorageUnavailable));
  // One transaction: a notice is never dropped from the pending list without reaching the snoozed one.
  if (auto written = (*core)->store->set_metadata_entries(
          {{std::string(kWellnessNoticesKey), *pending_text}, {std::string(kSnoozedWellnessNoticesKey), *later_text}});
      !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  (*core)->wellness_notices = std::move(pending);
  (*core)->snoozed_wellness_notices = std::move(later);
  auto redraw = tray_redraw(*ctx.state, **core);
  core->unlock();
  if (redraw) redraw();
  notify_windows(ctx.platform.events);
  return deliver_at;
}

CommandResult set_reminder_channels(CommandContext& ctx) {
  auto sound = ctx.args.required_bool("soundEnabled");
  if (!sound) return std::unexpected(sound.error());
  auto notification = ctx.args.required_bool("systemNotificationEnabled");
  if (!notification) return std::unexpected(notification.error());
  auto open = open_core(ctx);
  if (!open) return std::unexpected(open.error());
  // Both switches in one transaction, so the stored pair is always the one the person last saw.
  if (auto written = open->store.set_metadata_entries(
          {{"reminder_sound_enabled", *sound ? "1" : "0"},
           {"reminder_system_notification_enabled", *notification ? "1" : "0"}});
      !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  open->core->reminder_sound_enabled = *sound;
  open->core->reminder_system_notification_enabled = *notification;
  open->core.unlock();
  notify_windows(ctx.platform.events);
  return nlohmann::ordered_json::array({*sound, *notification});
}

CommandResult increment_water_count(CommandContext& ctx) {
  auto open = open_core_at_now(ctx);
  if (!open) return std::unexpected(open.error());
  auto today = open->store.today_date_string(open->now);
  if (!today) return std::unexpected(map_core_err(today.error()));
  const std::uint32_t before = read_water_count_for_day(open->store, *today);
  const std::uint32_t count = before == std::numeric_limits<std::uint32_t>::max() ? before : before + 1;
  // The day and its count in one transaction: a failure can never leave today's date beside yesterday's count.
  if (auto written = open->store.set_metadata_entries(
          {{std::string(kWaterCountDateKey), *today}, {std::string(kWaterCountTodayKey), std::to_string(count)}});
      !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  open->core.unlock();
  notify_windows(ctx.platform.events);
  return count;
}

}  // namespace

void register_wellness_commands(CommandRegistry& registry) {
  registry.add("set_wellness_reminders", set_wellness_reminders);
  registry.add("trigger_wellness_reminder", trigger_wellness_reminder);
  registry.add("acknowledge_wellness_notice", acknowledge_wellness_notice);
  registry.add("snooze_wellness_notice", snooze_wellness_notice);
  registry.add("set_reminder_channels", set_reminder_channels);
  registry.add_without_arguments("increment_water_count", increment_water_count);
}

}  // namespace tesmo
