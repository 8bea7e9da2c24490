// get_data_storage, create_data_backup and delete_data_backup: the storage page's record and the backups the
// person makes and removes. Each holds the AppCore lock to its reply, listing included; none emits an event.

#include <unistd.h>

#include "data/data_storage.hpp"
#include "data/pending_restore.hpp"
#include "data/scheduled_restore.hpp"
#include "data/storage_upkeep.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"

namespace tesmo {

namespace fs = std::filesystem;

namespace {

CommandResult storage_reply(const AppCore& core) {
  nlohmann::ordered_json json = data_storage_dto(core);
  return json;
}

// The clipboard history goes into a backup only when the person chose so ("1"); anything else, a missing key or
// a failed read leaves it out.
bool backup_keeps_clipboard(tesmo_core::store::Store& store) {
  auto value = store.get_metadata("clipboard_backup_include");
  return value && *value && **value == "1";
}

// Removes a copy that must not stay, with the rollback journal a failed change inside it may have left.
void remove_backup_file(const fs::path& path) {
  ::unlink(path.c_str());
  fs::path journal = path;
  journal += "-journal";
  ::unlink(journal.c_str());
}

CommandResult get_data_storage(CommandContext& ctx) {
  // Inspecting a backup reads all of it (the integrity check); a folder of large backups the listing has not
  // seen yet would hold AppCore for a second or more. The verdicts are taken first, with the lock released, and
  // the listing under the lock uses each one only while its file is unchanged.
  {
    auto core = lock_command_core(ctx);
    if (!core) return std::unexpected(core.error());
    const fs::path folder = backup_directory(**core);
    core->unlock();
    inspect_backups_ahead(folder);
  }
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  return storage_reply(*opened->core);
}

CommandResult create_data_backup(CommandContext& ctx) {
  auto opened = open_core_at_now(ctx);
  if (!opened) return std::unexpected(opened.error());
  const fs::path folder = backup_directory(*opened->core);
  if (auto made = ensure_private_directory(folder); !made) return std::unexpected(made.error());
  const fs::path destination = unique_backup_path(folder, kUserBackupPrefix, opened->now.seconds());
  tesmo_core::store::Store& store = opened->store;
  if (auto copied = store.backup_to(destination); !copied) return std::unexpected(map_core_err(copied.error()));
  if (!backup_keeps_clipboard(store)) {
    if (auto stripped = tesmo_core::store::Store::strip_clipboard_from_backup(destination); !stripped) {
      // A copy that still holds the clipboard rows the person chose to leave out must not be listed as a good
      // backup: it goes, and the command fails.
      remove_backup_file(destination);
      return std::unexpected(map_core_err(stripped.error()));
    }
  }
  return storage_reply(*opened->core);
}

CommandResult delete_data_backup(CommandContext& ctx) {
  auto name = ctx.args.required_string("name");
  if (!name) return std::unexpected(name.error());
  if (!is_valid_backup_name(*name)) return std::unexpected(std::string("invalid:backup name"));
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  // unlink, not a general remove: a folder of that name must fail, not vanish.
  const fs::path path = backup_directory(*opened->core) / *name;
  if (::unlink(path.c_str()) != 0) return std::unexpected(std::string("backup_delete_failed"));
  return storage_reply(*opened->core);
}

}  // namespace

void register_data_storage_commands(CommandRegistry& registry) {
  registry.add_without_arguments("get_data_storage", get_data_storage);
  registry.add_without_arguments("create_data_backup", create_data_backup);
  registry.add("delete_data_backup", delete_data_backup);
  register_scheduled_restore_command(registry);
  register_storage_upkeep_commands(registry);
}

}  // namespace tesmo
