#pragma once
// The error convention of command bodies. Errors are plain texts: a bare snake_case code, or a code, a colon and
// a fixed noun ("invalid:theme_mode"). Core errors become such codes through map_core_err; an unusable
// application state always answers "storage_unavailable".

#include <string>
#include <string_view>

#include "ports/console.hpp"
#include "runtime/guarded.hpp"
#include "tesmo_core/error.hpp"

namespace tesmo {

inline constexpr std::string_view kStorageUnavailable = "storage_unavailable";
inline constexpr std::string_view kStorageError = "storage_error";

// invalid → "invalid:" + noun, not found → "not_found:" + noun, overlap → "overlap:" + noun, an active focus →
// "active_focus_exists", task in use → "task_in_use:" + noun, zone mismatch → "report_zone_mismatch:" + the
// stored zone; every other kind → "storage_error", after one line "Tesmo storage error" on the bound console
// (StorageErrorConsole). The core's own message is dropped: it is not for the page.
std::string map_core_err(tesmo_core::Error error);

// The console map_core_err writes to. It maps errors far below every context (helpers that see a store and
// nothing else), so it cannot be handed the console call by call: the composition root binds the platform's
// console for the whole run, a fake platform binds its own while it lives. Bindings nest: the one bound before
// comes back when this one ends. With none bound the line is dropped.
class StorageErrorConsole {
 public:
  explicit StorageErrorConsole(Console& console);
  ~StorageErrorConsole();
  StorageErrorConsole(const StorageErrorConsole&) = delete;
  StorageErrorConsole& operator=(const StorageErrorConsole&) = delete;

 private:
  Console* previous_;
};

// A poisoned (or, for a try, busy) AppCore lock, as a command answers it.
std::string lock_failure_to_storage_unavailable(LockError error);
// A body that finds the store closed where it needs it.
std::string storage_unavailable_on_early_return();

}  // namespace tesmo
