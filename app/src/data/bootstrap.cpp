#include "data/bootstrap.hpp"

#include <algorithm>

#include "json/json_text.hpp"
#include "i18n/i18n.hpp"
#include "screen/model/screen_report.hpp"
#include "rest/water_count.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/core_errors.hpp"
#include "notify/due_reminder.hpp"
#include "data/shell_status.hpp"

namespace tesmo {
namespace {

namespace time = tesmo_core::time;
using tesmo_core::store::Store;

}  // namespace

template <class Fields>
void write_fields(Fields& out, const BootstrapDto& b) {
  out.json("status", b.status);
  out.field("today", b.today);
  out.objects("projects", b.projects);
  out.objects("tasks", *b.tasks, *b.zone);
  out.json("activeFocus", nullable(b.active_focus));
  out.json("pomodoro", b.pomodoro);
  out.field("pendingCompletionNotice", b.pending_completion_notice);
  out.json("pendingDueReminder", due_reminder_json(b.pending_due_reminder));
  out.object("footprint", *b.footprint, *b.zone);
  out.json("screen", nlohmann::ordered_json(b.screen));
  const AppSettings& s = b.settings;
  out.field("trayShowTimer", s.tray_show_timer);
  out.field("trayDisplayMode", s.tray_display_mode);
  out.field("trayShowCurrentApp", s.tray_show_current_app);
  out.field("hideDockIcon", s.hide_dock_icon);
  out.field("islandEnabled", s.island_enabled);
  out.field("islandAppearance", s.island_appearance);
  out.field("islandHoverPreview", s.island_hover_preview);
  out.field("islandCompletionPrompt", s.island_completion_prompt);
  out.field("reminderSoundEnabled", s.reminder_sound_enabled);
  out.field("reminderSystemNotificationEnabled", s.reminder_system_notification_enabled);
  out.field("themeMode", s.theme_mode);
  out.field("accentColor", s.accent_color);
  out.field("taskFocusMode", s.notch_mode);
  out.field("navLayout", s.nav_layout);
  out.field("windowOpacity", s.window_opacity);
  out.json("wellness", b.wellness);
  out.json("restPreferences", b.rest_preferences);
  out.field("waterCountToday", b.water_count_today);
  out.json("wellnessNotices", b.wellness_notices);
  out.field("appVersion", b.app_version);
}

template void write_fields(JsonWriter&, const BootstrapDto&);
template void write_fields(OrderedJsonFields&, const BootstrapDto&);

namespace {

// The notice and the due reminder, read only when no kept answer holds for their rows as they are now (the
// ticker asks the same every few seconds); what is read is kept for the next asker. Without its stamp an answer
// is read, and not kept. The store is asked for the reminder only while both the reminders and the task
// reminders are switched on.
struct NoticeReads {
  explicit NoticeReads(time::Timestamp at) : now(at) {}

  time::Timestamp now;
  std::optional<tesmo_core::Result<std::optional<tesmo_core::Uuid>>> notice;
  std::optional<tesmo_core::Result<std::optional<tesmo_core::DueReminder>>> reminder;
  bool wants_reminder = false;
  bool reads_notice = false;
  bool reads_reminder = false;
  // Of the rows each answer is read from, as the snapshot describes them.
  std::optional<tesmo_core::store::ChangeStamp> notice_stamp;
  std::optional<tesmo_core::store::ChangeStamp> due_stamp;

  void look_up_kept_answers(AppCore& core, Store& store) {
    wants_reminder = core.wellness_config.enabled && core.wellness_config.todo_remind;
    if (auto read_stamp = store.rows_stamp(NoticeAnswers::kNoticeRows)) notice_stamp = *read_stamp;
    if (notice_stamp) {
      if (auto kept = core.notice_answers.kept_notice(*notice_stamp)) notice.emplace(*kept);
    }
    if (wants_reminder) {
      if (auto read_stamp = store.rows_stamp(NoticeAnswers::kDueRows)) due_stamp = *read_stamp;
      if (due_stamp) {
        if (auto kept = core.notice_answers.kept_due_reminder(*due_stamp, now)) reminder.emplace(std::move(*kept));
      }
    }
    reads_notice = !notice;
    reads_reminder = wants_reminder && !reminder;
  }

  void read(Store& store) {
    if (reads_reminder) reminder = store.next_due_reminder(now);
    if (reads_notice) notice = store.pending_completion_notice();
  }

  std::expected<void, std::string> answer(BootstrapDto& b) const {
    if (!*notice) return std::unexpected(map_core_err(notice->error()));
    if (**notice) b.pending_completion_notice = (**notice)->text();
    if (wants_reminder) {
      if (!*reminder) return std::unexpected(map_core_err(reminder->error()));
      b.pending_due_reminder = due_reminder_to_dto(**reminder);
    }
    return {};
  }

  void keep(AppCore& core) const {
    if (notice_stamp && reads_notice) core.notice_answers.keep_notice(*notice_stamp, **notice);
    // A reminder found holds from now on; that none is due holds only until the next due date, which would take
    // another pass over the tasks to find: that answer is left for the ticker to keep.
    if (due_stamp && reads_reminder && **reminder) {
      core.notice_answers.keep_due_reminder(*due_stamp, now, **reminder, std::nullopt);
    }
  }
};

// Rough sizes of one written project and task, so that the text is seldom moved while it grows.
constexpr std::size_t kProjectTextEstimate = 150;
constexpr std::size_t kTaskTextEstimate = 420;

}  // namespace

std::expected<BootstrapDto, std::string> build_bootstrap(
    AppCore& core, Clocks& clocks, std::uint32_t days,
    const std::function<std::function<void()>(AppCore&)>& take_tray_redraw, std::function<void()>* tray_redraw) {
  auto now = wall_now(clocks);
  if (!now) return std::unexpected(now.error());
  const std::uint64_t mono = core.sample_timer_clock();
  auto opened = core.ensure_open();
  if (!opened) return std::unexpected(opened.error());
  Store& store = **opened;

  auto snapshot = core.focus_timer.sync_with_clocks(store, mono, *now);
  if (!snapshot) return std::unexpected(map_core_err(snapshot.error()));
  core.refresh_timer_running_flag();

  // Everything below only reads. Errors are answered in the order the parts appear in the snapshot.
  NoticeReads notices(*now);
  notices.look_up_kept_answers(core, store);

  BootstrapDto b;
  b.zone = store.zone();
  auto status = build_shell_status(core, store);
  if (!status) return std::unexpected(status.error());
  b.status = std::move(*status);
  auto today = store.today_date_string(*now);
  if (!today) return std::unexpected(map_core_err(today.error()));
  b.today = std::move(*today);
  auto projects = store.list_projects();
  if (!projects) return std::unexpected(map_core_err(projects.error()));
  b.projects = std::move(*projects);
  if (*snapshot) b.active_focus = snapshot_to_dto(std::move(**snapshot), store);
  b.pomodoro = core.pomodoro.to_dto(store, mono, *now);
  b.screen = core.screen_tracker.build_dto_for_scope(store, now->seconds(), "today");
  b.settings = static_cast<const AppSettings&>(core);
  b.wellness = core.wellness_config;
  b.rest_preferences = core.rest_preferences;
  b.water_count_today = read_water_count_for_day(store, b.today);
  b.wellness_notices = core.wellness_notices;

  // What is kept from an earlier snapshot at the same stamp is what reading it again would give. A task list read
  // now comes just before the session window, which takes its task titles from it instead of searching the
  // tasks table once per session.
  auto stamp_of = [&store](tesmo_core::store::RowSet rows) -> std::optional<tesmo_core::store::ChangeStamp> {
    if (auto stamp = store.rows_stamp(rows)) return *stamp;
    return std::nullopt;
  };
  core.kept_reads.describe(stamp_of(tesmo_core::store::RowSet::Records),
                           stamp_of(tesmo_core::store::RowSet::RestKeys));
  std::optional<tesmo_core::store::TaskListRead> task_list;
  if (!core.kept_reads.tasks()) task_list.emplace().read(store);
  auto footprint = read_footprint(store, *now, days, task_list ? &*task_list : nullptr, &core.kept_reads);
  notices.read(store);
  if (task_list) {
    auto tasks = task_list->take();
    if (!tasks) return std::unexpected(map_core_err(tasks.error()));
    b.tasks = std::move(*tasks);
    core.kept_reads.keep_tasks(b.tasks);
  } else {
    b.tasks = *core.kept_reads.tasks();
  }
  if (!footprint) return std::unexpected(footprint.error());
  b.footprint = std::move(*footprint);
  if (auto answered = notices.answer(b); !answered) return std::unexpected(answered.error());
  notices.keep(core);

  // The tray is drawn from the same moment as the snapshot.
  std::function<void()> redraw;
  if (take_tray_redraw) redraw = take_tray_redraw(core);
  if (tray_redraw != nullptr) *tray_redraw = std::move(redraw);
  return b;
}

std::expected<std::string, std::string> serialize_bootstrap_response(const BootstrapDto& bootstrap) {
  const std::size_t small_parts = 16384 + bootstrap.projects.size() * kProjectTextEstimate;
  const std::size_t footprint_estimate = bootstrap.footprint ? footprint_text_estimate(*bootstrap.footprint) : 0;
  return object_text(small_parts + bootstrap.tasks->size() * kTaskTextEstimate + footprint_estimate, bootstrap);
}

void register_bootstrap_commands(CommandRegistry& registry) {
  registry.add("get_bootstrap", [](CommandContext& ctx) -> CommandResult {
    auto days = ctx.args.optional_u32("days");
    if (!days) return std::unexpected(days.error());
    auto core = lock_core(*ctx.state);
    if (!core) return std::unexpected(core.error());
    std::function<void()> redraw;
    auto bootstrap =
        build_bootstrap(**core, ctx.platform.clocks, days->value_or(7), ctx.state->take_tray_redraw, &redraw);
    auto let_go = (*core)->kept_reads.take_let_go();
    core->unlock();
    if (redraw) redraw();
    if (!bootstrap) return std::unexpected(bootstrap.error());
    // The reply is written only now, with the lock released.
    auto text = serialize_bootstrap_response(*bootstrap);
    if (!text) return std::unexpected(std::move(text.error()));
    // Freeing the snapshot's tens of thousands of values (and the kept reads the store's rows have outdated)
    // takes a millisecond or two: the reply does not wait.
    ctx.after_reply = [snapshot = std::make_shared<BootstrapDto>(std::move(*bootstrap)),
                       let_go = std::move(let_go)]() mutable {
      snapshot.reset();
      let_go.clear();
    };
    return CommandValue::json_text(std::move(*text));
  });
}

}  // namespace tesmo
