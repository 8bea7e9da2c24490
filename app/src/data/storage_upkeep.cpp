#include "data/storage_upkeep.hpp"

#include "data/data_storage.hpp"
#include "data/pending_restore.hpp"
#include "data/shell_status.hpp"
#include "json/text.hpp"
#include "runtime/app_core.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"

#include <optional>
#include <thread>

namespace tesmo {

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kSecondsPerDay = 86'400;
// A purge's journal is bounded by the database it deletes from; this only stops a journal that keeps growing
// when folds keep failing.
constexpr int kPurgeDeferredCheckpointPages = 1 << 20;

CommandResult purge_historical_data(CommandContext& ctx) {
  auto days = ctx.args.required_u32("days");
  if (!days) return std::unexpected(days.error());
  auto include_screen = ctx.args.required_bool("includeScreen");
  if (!include_screen) return std::unexpected(include_screen.error());
  auto include_focus = ctx.args.required_bool("includeFocus");
  if (!include_focus) return std::unexpected(include_focus.error());
  if (*days < 1 || *days > kPurgeMaxDays || (!*include_screen && !*include_focus)) {
    return std::unexpected(std::string("invalid:purge scope"));
  }

  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  const tesmo_core::time::Timestamp now = opened->now;
  AppCore& core = *opened->core;
  const fs::path folder = backup_directory(core);
  if (auto made = ensure_private_directory(folder); !made) return std::unexpected(made.error());
  const fs::path safety = unique_backup_path(folder, kPrePurgePrefix, now.seconds());
  tesmo_core::store::Store& store = opened->store;
  // Nothing is deleted before a complete copy (clipboard history included) is on the disk. The copy is made on
  // a connection of its own, on a thread of its own, while the purge deletes: each purge waits for the copy and
  // its flush just before it commits, and until then the copy can only read what was committed before the purge
  // began.
  std::optional<tesmo_core::Result<tesmo_core::store::Store::PendingBackup>> copy;
  std::jthread copier([&copy, &safety, database = core.db_path] {
    copy.emplace(tesmo_core::store::Store::start_backup_of_file(database, safety));
  });
  const auto copy_on_disk = [&copy, &copier]() -> tesmo_core::Result<void> {
    if (copier.joinable()) copier.join();
    if (!*copy) return std::unexpected(copy->error());
    return (*copy)->finish();
  };
  auto cutoff = tesmo_core::time::Timestamp::create(now.seconds() - static_cast<std::int64_t>(*days) * kSecondsPerDay);
  if (!cutoff) return std::unexpected(map_core_err(cutoff.error()));

  PurgeResultDto result{lossy_utf8(safety.native()), 0, 0, cutoff->seconds()};
  // A year of rows leaves tens of megabytes in the journal; folding them into the database file takes about a
  // tenth of a second, which waits until the reply is sent. Each commit is as durable as before.
  std::optional<tesmo_core::store::CheckpointDeferral> deferral;
  deferral.emplace(store, kPurgeDeferredCheckpointPages);
  if (*include_screen) {
    auto deleted = store.purge_screen_activities_before(*cutoff, now, copy_on_disk);
    if (!deleted) return std::unexpected(map_core_err(deleted.error()));
    result.screen_deleted = *deleted;
  }
  if (*include_focus) {
    // A screen purge committed above stays when this one fails.
    auto deleted = store.purge_focus_sessions_before(*cutoff, now, copy_on_disk);
    if (!deleted) return std::unexpected(map_core_err(deleted.error()));
    result.focus_deleted = *deleted;
  }
  // A purge that found nothing to delete did not wait for the copy; the reply names it, so it is on the disk.
  if (auto flushed = copy_on_disk(); !flushed) return std::unexpected(map_core_err(flushed.error()));
  // The tracker's next sample opens a new interval instead of extending one whose past was just deleted.
  core.screen_tracker.break_continuity();
  const bool fold = deferral->fold_due();
  deferral.reset();  // the connection's own automatic checkpoint again, while the lock is still held
  const fs::path database = store.path();
  opened->core.unlock();
  // The windows read the purged state meanwhile: a fold changes nothing they see.
  notify_windows(ctx.platform.events);
  // The fold changes nothing anyone reads, so the caller does not wait for it either. One that fails or finds
  // the journal busy leaves it to a later commit; the windows told above read meanwhile, and the fold takes no
  // lock they wait for.
  if (fold) ctx.after_reply = [database] { (void)tesmo_core::store::checkpoint_database_file(database); };
  nlohmann::ordered_json json = result;
  return json;
}

CommandResult run_storage_maintenance(CommandContext& ctx) {
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  tesmo_core::store::Store& store = opened->store;
  // Summaries first, then the checkpoint, so the rebuilt cache is part of what goes into the main file.
  if (auto rebuilt = store.rebuild_summaries(opened->now); !rebuilt) {
    return std::unexpected(map_core_err(rebuilt.error()));
  }
  if (auto flushed = store.checkpoint_wal(); !flushed) return std::unexpected(map_core_err(flushed.error()));
  auto status = build_shell_status(*opened->core, store);
  if (!status) return std::unexpected(status.error());
  opened->core.unlock();
  notify_windows(ctx.platform.events);
  nlohmann::ordered_json json = *status;
  return json;
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const PurgeResultDto& dto) {
  out = nlohmann::ordered_json::object();
  out["safetyBackupPath"] = dto.safety_backup_path;
  out["screenDeleted"] = dto.screen_deleted;
  out["focusDeleted"] = dto.focus_deleted;
  out["cutoff"] = dto.cutoff;
}

void register_storage_upkeep_commands(CommandRegistry& registry) {
  registry.add("purge_historical_data", purge_historical_data);
  registry.add_without_arguments("run_storage_maintenance", run_storage_maintenance);
}

}  // namespace tesmo
