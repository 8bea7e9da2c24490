#include "data/bootstrap.hpp"

#include <algorithm>
#include <exception>
#include <type_traits>

#include "json/json_text.hpp"
#include "i18n/i18n.hpp"
#include "screen/model/screen_report.hpp"
#include "rest/water_count.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/core_errors.hpp"
#include "notify/due_reminder.hpp"
#include "data/shell_status.hpp"
#include "runtime/store_readers.hpp"
#include "runtime/work_helpers.hpp"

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
  out.objects("tasks", b.tasks, *b.zone);
  out.json("activeFocus", nullable(b.active_focus));
  out.json("pomodoro", b.pomodoro);
  out.field("pendingCompletionNotice", b.pending_completion_notice);
  out.json("pendingDueReminder", due_reminder_json(b.pending_due_reminder));
  out.object("footprint", *b.footprint, *b.zone);
  if constexpr (requires { out.write_screen(); }) {
    out.write_screen();  // written beforehand, with the task list's slices
  } else if (b.screen_json) {
    out.json("screen", *b.screen_json);
  } else {
    out.json("screen", nlohmann::ordered_json(b.screen));
  }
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

// Below this many rows (tasks, sessions of the window and stored rests) a snapshot is read faster by the store
// alone than by handing parts to readers; a small database then keeps no further connections or threads.
constexpr std::size_t kParallelSnapshotRows = 2000;
// Readers beside the store, when the process has the cores for them, and the task list's share of the work: with
// the session window's parts (see FootprintReads) no single read is much longer than another. More readers than
// this gained nothing on a heavy store: the reads then slow each other down.
constexpr std::size_t kMaxSnapshotReaders = 6;
constexpr std::size_t kTaskRanges = 8;
// The page cache of the reader this thread reads on: the writing store's (SQLite's default), which read the same
// parts before. A reader's usual cache, enough for one share of the parts, is too small for all of them: a 90-day
// snapshot on one core then took about 7 ms more, its pages set up again on every call.
constexpr std::int64_t kOwnReaderCacheKib = 2000;

}  // namespace

std::size_t snapshot_reader_count(std::size_t usable_cores) {
  return usable_cores < 2 ? 0 : std::min(usable_cores - 1, kMaxSnapshotReaders);
}

namespace {

// The readers for this snapshot, opened when the previous snapshot was large; nothing otherwise, and nothing
// again after they could not be opened (the store reads alone, as before).
StoreReaders* snapshot_readers(AppCore& core) {
  SnapshotReading& reading = core.snapshot_reading;
  // Closed after an idle spell: this snapshot reads without them rather than open them under the lock, and they
  // open again once its reply is sent (reopen_idle_readers).
  if (reading.readers) return reading.readers->closed() > 0 ? nullptr : reading.readers.get();
  // Lent to a call still reading after its release: this one reads without them.
  if (reading.readers_lent) return nullptr;
  if (reading.refused || reading.last_rows < kParallelSnapshotRows || !core.store) return nullptr;
  const std::size_t count = snapshot_reader_count(usable_cores());
  if (count == 0) return nullptr;
  auto opened = StoreReaders::open(core.db_path, core.store->zone(), count);
  if (!opened) {
    reading.refused = true;
    return nullptr;
  }
  reading.readers = std::move(*opened);
  return reading.readers.get();
}

// The reader this thread reads a large snapshot's big parts on after the lock is released (all of them on one core,
// or its share beside the readers), taken out of AppCore for this call (another call meanwhile opens one of its
// own); opened when the previous snapshot was large, nothing otherwise, and nothing again after a reader could not
// be opened.
std::optional<Store> take_snapshot_reader(AppCore& core, std::optional<Store>* prepared) {
  SnapshotReading& reading = core.snapshot_reading;
  if (reading.reader) return std::exchange(reading.reader, std::nullopt);
  if (reading.refused || reading.last_rows < kParallelSnapshotRows || !core.store) return std::nullopt;
  if (prepared != nullptr && *prepared) return std::exchange(*prepared, std::nullopt);
  auto opened = Store::open_reader(core.db_path, core.store->zone(), kOwnReaderCacheKib);
  if (!opened) {
    reading.refused = true;
    return std::nullopt;
  }
  return std::move(*opened);
}

// The big, independent reads of one snapshot (the task list in id ranges, the footprint, the completion notice,
// the due reminder) and what they answered. Its jobs refer to it, so it stays where it was made.
struct SnapshotReads {
  SnapshotReads(std::vector<std::string> bounds, const time::ReportZone& zone, time::Timestamp at,
                std::uint32_t days, bool split)
      : task_list(std::move(bounds)),
        // Read in order on one connection, the task list comes just before the session window, which takes its
        // task titles from it instead of searching the tasks table once per session.
        footprint(zone, at, days, split, split ? nullptr : &task_list),
        now(at) {}

  tesmo_core::store::TaskListRead task_list;
  FootprintReads footprint;
  time::Timestamp now;
  std::optional<tesmo_core::Result<std::optional<tesmo_core::Uuid>>> notice;
  std::optional<tesmo_core::Result<std::optional<tesmo_core::DueReminder>>> reminder;
  bool wants_reminder = false;
  bool reads_notice = false;
  bool reads_reminder = false;
  std::optional<tesmo_core::store::ChangeStamp> stamp;  // of the data the snapshot describes
  std::vector<StoreReaders::Job> jobs;

  // The notice and the due reminder are read only when no kept answer holds for the data as it is now (the
  // ticker asks the same every few seconds); what is read is kept for the next asker. Without a stamp both are
  // read, and nothing is kept. The store is asked for the reminder only while both the reminders and the task
  // reminders are switched on.
  void look_up_kept_answers(AppCore& core, Store& store) {
    wants_reminder = core.wellness_config.enabled && core.wellness_config.todo_remind;
    if (auto read_stamp = store.change_stamp()) stamp = *read_stamp;
    if (stamp) {
      if (auto kept = core.notice_answers.kept_notice(*stamp)) notice.emplace(*kept);
      if (wants_reminder) {
        if (auto kept = core.notice_answers.kept_due_reminder(*stamp, now)) reminder.emplace(std::move(*kept));
      }
    }
    reads_notice = !notice;
    reads_reminder = wants_reminder && !reminder;
  }

  void make_jobs() {
    for (std::size_t i = 0; i < task_list.parts(); ++i) {
      jobs.emplace_back([this, i](Store& reader) { task_list.read(reader, i); });
    }
    footprint.add_jobs(jobs);
    if (reads_reminder) jobs.emplace_back([this](Store& reader) { reminder = reader.next_due_reminder(now); });
    if (reads_notice) jobs.emplace_back([this](Store& reader) { notice = reader.pending_completion_notice(); });
  }

  bool failed() const {
    return task_list.failed() || !*notice || (wants_reminder && !*reminder) || footprint.failed();
  }

  // The parts read into the snapshot, their errors in the order the parts appear in it; `next_bounds` takes the
  // ids that split the next snapshot's task list. `own` is the connection the reads ran on, or the store.
  std::expected<void, std::string> answer(Store& own, BootstrapDto& b, std::vector<std::string>& next_bounds) {
    // The next snapshot splits the list where this one shares it out evenly: ids Tesmo wrote are random, but an
    // imported store's need not be, so fixed bounds could leave one range with nearly every task.
    auto tasks = task_list.join(kTaskRanges, next_bounds);
    if (!tasks) return std::unexpected(map_core_err(tasks.error()));
    b.tasks = std::move(*tasks);
    auto read_footprint = footprint.assemble(own);
    if (!read_footprint) return std::unexpected(read_footprint.error());
    b.footprint = std::move(*read_footprint);
    if (!*notice) return std::unexpected(map_core_err(notice->error()));
    if (**notice) b.pending_completion_notice = (**notice)->text();
    if (wants_reminder) {
      if (!*reminder) return std::unexpected(map_core_err(reminder->error()));
      b.pending_due_reminder = due_reminder_to_dto(**reminder);
    }
    return {};
  }

  // What the answered snapshot leaves in AppCore for the next: its size (`rows`) and the answers read, kept by the
  // stamp of the data they were read from.
  void keep(AppCore& core, std::size_t rows) const {
    core.snapshot_reading.last_rows = rows;
    if (stamp && reads_notice) core.notice_answers.keep_notice(*stamp, **notice);
    // A reminder found holds from now on; that none is due holds only until the next due date, which would take
    // another pass over the tasks to find: that answer is left for the ticker to keep.
    if (stamp && reads_reminder && **reminder) {
      core.notice_answers.keep_due_reminder(*stamp, now, **reminder, std::nullopt);
    }
  }
};

// Tasks, sessions and stored rests of an answered snapshot.
std::size_t snapshot_rows(const BootstrapDto& b) {
  return b.tasks.size() + b.footprint->sessions.size() + b.footprint->rest_runs.size();
}

}  // namespace

struct PendingBootstrap::State {
  BootstrapDto bootstrap;
  std::unique_ptr<SnapshotReads> reads;  // the reads left for after the lock; none when the snapshot is whole
  std::optional<Store> reader;           // whose read transaction holds the moment of the lock
  std::shared_ptr<StoreReaders> readers;  // lent by AppCore while they read after the lock
  std::vector<std::string> next_bounds;
  std::optional<std::size_t> answered_rows;  // once the reads answered
};

PendingBootstrap::PendingBootstrap(std::unique_ptr<State> state) : state_(std::move(state)) {}
PendingBootstrap::PendingBootstrap(PendingBootstrap&&) noexcept = default;
PendingBootstrap& PendingBootstrap::operator=(PendingBootstrap&&) noexcept = default;
PendingBootstrap::~PendingBootstrap() {
  if (state_ && state_->reader) state_->reader->end_read_snapshot();
}

bool PendingBootstrap::deferred() const { return state_->reads != nullptr; }

std::optional<std::expected<BootstrapDto, std::string>> PendingBootstrap::read() {
  State& s = *state_;
  if (!s.reads) return std::move(s.bootstrap);
  {
    // With readers, this thread writes the screen report's JSON while they start; alone, the jobs run in order on
    // the one connection, as the store reading alone runs them.
    StoreReaders::Round round(s.readers.get(), s.reads->jobs);
    if (s.readers) s.bootstrap.screen_json = nlohmann::ordered_json(s.bootstrap.screen);
    round.finish(*s.reader);
  }
  // (Answering takes the task list's parts: failed() holds only until then.)
  const bool failed = s.reads->failed();
  std::expected<void, std::string> answered;
  if (!failed) answered = s.reads->answer(*s.reader, s.bootstrap, s.next_bounds);
  s.reader->end_read_snapshot();
  // Trouble on the reader never becomes the snapshot's error: the caller reads it all again on the store.
  if (failed || !answered) {
    s.reader.reset();
    return std::nullopt;
  }
  s.answered_rows = snapshot_rows(s.bootstrap);
  return std::move(s.bootstrap);
}

void PendingBootstrap::keep(AppCore& core) {
  State& s = *state_;
  if (s.readers) {
    if (core.store && !core.snapshot_reading.readers) core.snapshot_reading.readers = std::move(s.readers);
    core.snapshot_reading.readers_lent = false;
    s.readers.reset();
  }
  if (!s.answered_rows) return;
  s.reads->keep(core, *s.answered_rows);
  core.snapshot_reading.task_bounds = std::move(s.next_bounds);
  // Back in its place for the next call, unless a call meanwhile put its own there or the store was closed.
  if (!core.snapshot_reading.reader && core.store) core.snapshot_reading.reader = std::move(s.reader);
  s.reader.reset();
  s.answered_rows.reset();
}

namespace {

std::expected<PendingBootstrap, std::string> gather_bootstrap(
    AppCore& core, Clocks& clocks, std::uint32_t days, bool defer,
    const std::function<std::function<void()>(AppCore&)>& take_tray_redraw, std::function<void()>* tray_redraw,
    std::optional<Store>* prepared) {
  auto now = wall_now(clocks);
  if (!now) return std::unexpected(now.error());
  const std::uint64_t mono = core.sample_timer_clock();
  auto opened = core.ensure_open();
  if (!opened) return std::unexpected(opened.error());
  Store& store = **opened;

  auto snapshot = core.focus_timer.sync_with_clocks(store, mono, *now);
  if (!snapshot) return std::unexpected(map_core_err(snapshot.error()));
  core.refresh_timer_running_flag();

  // Everything below only reads. The big, independent reads are left for after the lock's release, on this
  // thread's reader and the readers (if any), whose read transactions begin under the lock, after the last write
  // above: they then read what the store has committed at this moment and nothing written after. Without such a
  // reader (a small store, build_bootstrap) they run now: on the readers while this thread reads the small parts
  // from the store, or without readers here, one after another. Errors are answered in the order the parts appear
  // in the snapshot.
  StoreReaders* readers = snapshot_readers(core);
  std::optional<Store> reader;
  if (defer) {
    reader = take_snapshot_reader(core, prepared);
    if (reader && !reader->begin_read_snapshot()) reader.reset();
  }
  auto reads = std::make_unique<SnapshotReads>(
      readers != nullptr ? core.snapshot_reading.task_bounds : std::vector<std::string>{}, store.zone(), *now, days,
      readers != nullptr);
  reads->look_up_kept_answers(core, store);
  reads->make_jobs();
  std::optional<StoreReaders::Round> round;
  if (!reader) round.emplace(readers, reads->jobs);

  auto state = std::make_unique<PendingBootstrap::State>();
  BootstrapDto& b = state->bootstrap;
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
  // While readers read the big parts, this thread has time to spare for the report's JSON, which the reply would
  // otherwise make after the lock, one step after another; reading alone it waits, so as not to lengthen the hold.
  if (round && readers != nullptr) b.screen_json = nlohmann::ordered_json(b.screen);
  b.settings = static_cast<const AppSettings&>(core);
  b.wellness = core.wellness_config;
  b.rest_preferences = core.rest_preferences;
  b.water_count_today = read_water_count_for_day(store, b.today);
  b.wellness_notices = core.wellness_notices;
  // The tray is drawn from the same moment as the snapshot.
  const auto take_redraw = [&] {
    std::function<void()> redraw;
    if (take_tray_redraw) redraw = take_tray_redraw(core);
    if (tray_redraw != nullptr) *tray_redraw = std::move(redraw);
  };

  // The readers' transactions begin last, once nothing here can fail before their round. Should they not begin,
  // the round runs now, under the lock.
  if (reader && readers != nullptr && !readers->begin_snapshots()) {
    reader->end_read_snapshot();
    core.snapshot_reading.reader = std::move(reader);
    reader.reset();
    round.emplace(readers, reads->jobs);
  }
  if (reader) {
    take_redraw();
    state->reads = std::move(reads);
    state->reader = std::move(reader);
    if (readers != nullptr) {
      state->readers = std::move(core.snapshot_reading.readers);
      core.snapshot_reading.readers_lent = true;
    }
    return PendingBootstrap(std::move(state));
  }

  round->finish(store);
  // Should a read fail on a reader, every part is read again on the store, whose answer then decides as it did
  // before there were readers: trouble with a reader's own connection never becomes the snapshot's error.
  if (readers != nullptr && reads->failed()) StoreReaders::Round(nullptr, reads->jobs).finish(store);
  if (auto answered = reads->answer(store, b, core.snapshot_reading.task_bounds); !answered) {
    return std::unexpected(answered.error());
  }
  reads->keep(core, snapshot_rows(b));
  take_redraw();
  // The first large snapshot is read by the store alone and leaves the pages it read mapped and cached on the
  // writing connection; readers, or on one core the snapshot's reader, take those reads over from the next
  // snapshot on, so the pages go back now instead of staying with an idle program. Where the store keeps reading
  // alone (readers refused) they stay: each snapshot would only map them again.
  if (readers == nullptr && core.snapshot_reading.last_rows >= kParallelSnapshotRows &&
      !core.snapshot_reading.refused) {
    store.release_memory();
  }
  return PendingBootstrap(std::move(state));
}

}  // namespace

std::expected<PendingBootstrap, std::string> begin_bootstrap(
    AppCore& core, Clocks& clocks, std::uint32_t days,
    const std::function<std::function<void()>(AppCore&)>& take_tray_redraw, std::function<void()>* tray_redraw,
    std::optional<Store>* prepared) {
  return gather_bootstrap(core, clocks, days, true, take_tray_redraw, tray_redraw, prepared);
}

void reopen_idle_readers(SharedState& state) {
  std::shared_ptr<StoreReaders> readers;
  {
    auto core = lock_core(state);
    if (!core) return;
    readers = (*core)->snapshot_reading.readers;
  }
  // On their own threads: nothing here waits for them. One that cannot open is asked again after the next reply.
  if (readers && readers->closed() > 0) readers->reopen_begin();
}

std::optional<Store> prepare_snapshot_reading(SharedState& state) {
  std::filesystem::path path;
  std::optional<time::ReportZone> zone;  // set when this thread opens the snapshot's own reader
  {
    auto core = lock_core(state);
    if (!core) return std::nullopt;
    // A reader of its own, when it has none and the last snapshot was large (take_snapshot_reader).
    const SnapshotReading& reading = (*core)->snapshot_reading;
    if (!(*core)->store) return std::nullopt;
    if (!reading.reader && !reading.refused && reading.last_rows >= kParallelSnapshotRows) {
      path = (*core)->db_path;
      zone = (*core)->store->zone();
    }
  }
  std::optional<Store> reader;
  if (zone) {
    if (auto opened = Store::open_reader(path, *zone, kOwnReaderCacheKib)) reader = std::move(*opened);
  }
  return reader;
}

std::expected<BootstrapDto, std::string> build_bootstrap(
    AppCore& core, Clocks& clocks, std::uint32_t days,
    const std::function<std::function<void()>(AppCore&)>& take_tray_redraw, std::function<void()>* tray_redraw) {
  auto pending = gather_bootstrap(core, clocks, days, false, take_tray_redraw, tray_redraw, nullptr);
  if (!pending) return std::unexpected(std::move(pending.error()));
  return std::move(*pending->read());
}

namespace {

// The texts of a reply written in parts: the task list as its slices, each the compact text of its tasks'
// objects joined by commas, the footprint's object and the screen report.
struct ReplyParts {
  std::vector<std::string> task_slices;
  std::string footprint;
  std::string screen;
};

// The reply's keys as write_fields lists them, with the task list, the footprint and the screen report copied
// from the texts written beforehand.
class SplicedReply {
 public:
  SplicedReply(JsonWriter& out, const ReplyParts& parts) : out_(out), parts_(parts) {}

  template <class T>
  void field(std::string_view name, const T& value) {
    out_.field(name, value);
  }
  void json(std::string_view name, const nlohmann::ordered_json& json) { out_.json(name, json); }
  template <class Source, class... Context>
  void object(std::string_view name, const Source& source, const Context&... context) {
    if constexpr (std::is_same_v<Source, FootprintParts>) {
      out_.key(name).spliced(parts_.footprint);
    } else {
      out_.object(name, source, context...);
    }
  }
  template <class Range, class... Context>
  void objects(std::string_view name, const Range& items, const Context&... context) {
    if constexpr (std::is_same_v<Range, std::vector<tesmo_core::Task>>) {
      out_.key(name).begin_array();
      for (const std::string& slice : parts_.task_slices) out_.spliced(slice);
      out_.end_array();
    } else {
      out_.objects(name, items, context...);
    }
  }
  void write_screen() { out_.key("screen").spliced(parts_.screen); }

 private:
  JsonWriter& out_;
  const ReplyParts& parts_;
};

// Rough sizes of one written project and task, so that a text is seldom moved while it grows.
constexpr std::size_t kProjectTextEstimate = 150;
constexpr std::size_t kTaskTextEstimate = 420;

}  // namespace

std::expected<std::string, std::string> serialize_bootstrap_response(const BootstrapDto& bootstrap,
                                                                     const WorkHelpers& helpers,
                                                                     std::size_t tasks_per_part) {
  const std::size_t small_parts = 16384 + bootstrap.projects.size() * kProjectTextEstimate;
  const std::size_t footprint_estimate = bootstrap.footprint ? footprint_text_estimate(*bootstrap.footprint) : 0;
  const bool parted = helpers.spawn && helpers.count > 0 && tasks_per_part > 0 && bootstrap.footprint &&
                      bootstrap.tasks.size() > tasks_per_part;
  if (!parted) {
    return object_text(small_parts + bootstrap.tasks.size() * kTaskTextEstimate + footprint_estimate, bootstrap);
  }
  try {
    // The texts' room is taken here, so that the reply's memory stays on this worker's heap, as it did when one
    // writer wrote it all, rather than spread over the helpers' heaps.
    const std::size_t slices = (bootstrap.tasks.size() + tasks_per_part - 1) / tasks_per_part;
    ReplyParts parts;
    parts.task_slices.resize(slices);
    for (std::size_t i = 0; i < slices; ++i) {
      const std::size_t count = std::min(tasks_per_part, bootstrap.tasks.size() - i * tasks_per_part);
      parts.task_slices[i].reserve(count * kTaskTextEstimate);
    }
    parts.footprint.reserve(footprint_estimate);
    // The footprint and the screen report, the longest parts, first; then the task list's slices in order.
    run_parts(
        2 + slices,
        [&](std::size_t part) {
          if (part == 0) {
            JsonWriter out(parts.footprint);
            write_object(out, *bootstrap.footprint, *bootstrap.zone);
          } else if (part == 1) {
            JsonWriter out(parts.screen);
            out.value(bootstrap.screen_json ? *bootstrap.screen_json : nlohmann::ordered_json(bootstrap.screen));
          } else {
            const std::size_t from = (part - 2) * tasks_per_part;
            const std::size_t to = std::min(from + tasks_per_part, bootstrap.tasks.size());
            JsonWriter out(parts.task_slices[part - 2]);
            for (std::size_t i = from; i < to; ++i) write_object(out, bootstrap.tasks[i], *bootstrap.zone);
          }
        },
        helpers, slices + 1);
    std::size_t size = small_parts + parts.footprint.size() + parts.screen.size();
    for (const std::string& slice : parts.task_slices) size += slice.size() + 1;
    std::string text;
    text.reserve(size);
    JsonWriter out(text);
    SplicedReply fields(out, parts);
    out.begin_object();
    write_fields(fields, bootstrap);
    out.end_object();
    out.finish();
    return text;
  } catch (const std::exception& error) {
    return std::unexpected(std::string(error.what()));
  }
}

void register_bootstrap_commands(CommandRegistry& registry) {
  registry.add("get_bootstrap", [](CommandContext& ctx) -> CommandResult {
    auto days = ctx.args.optional_u32("days");
    if (!days) return std::unexpected(days.error());
    auto prepared = prepare_snapshot_reading(*ctx.state);
    auto core = lock_core(*ctx.state);
    if (!core) return std::unexpected(core.error());
    std::function<void()> redraw;
    auto pending = begin_bootstrap(**core, ctx.platform.clocks, days->value_or(7), ctx.state->take_tray_redraw,
                                   &redraw, &prepared);
    if (!pending) return std::unexpected(pending.error());
    core->unlock();
    if (redraw) redraw();
    auto bootstrap = pending->read();
    if (pending->deferred()) {
      // A second, short hold: what the reads leave for the next call, or, should they have failed on a reader,
      // the whole snapshot read again under the lock.
      auto again = lock_core(*ctx.state);
      if (!again) return std::unexpected(again.error());
      pending->keep(**again);
      if (bootstrap) {
        again->unlock();
      } else {
        std::function<void()> redraw_again;
        bootstrap = build_bootstrap(**again, ctx.platform.clocks, days->value_or(7), ctx.state->take_tray_redraw,
                                    &redraw_again);
        again->unlock();
        if (redraw_again) redraw_again();
      }
    }
    if (!*bootstrap) return std::unexpected(bootstrap->error());
    // The reply is written only now, with the lock released, in parts on the pool's idle workers where the
    // process has the cores for them.
    WorkHelpers helpers = ctx.helpers;
    helpers.count = std::min(helpers.count, usable_cores() - 1);
    auto text = serialize_bootstrap_response(**bootstrap, helpers);
    if (!text) return std::unexpected(std::move(text.error()));
    // Freeing the snapshot's tens of thousands of values takes about a millisecond: the reply does not wait.
    // Readers closed while the program was idle open again now, for the next snapshot: opening them before this
    // one would have kept its reply waiting, as SQLite's allocations take one process-wide lock.
    ctx.after_reply = [snapshot = std::make_shared<BootstrapDto>(std::move(**bootstrap)), state = ctx.state]() mutable {
      snapshot.reset();
      reopen_idle_readers(*state);
    };
    return CommandValue::json_text(std::move(*text));
  });
}

}  // namespace tesmo
