#include "runtime/command_prelude.hpp"

namespace tesmo {

std::expected<CoreLock, std::string> lock_command_core(CommandContext& ctx) {
  if (ctx.state == nullptr) return std::unexpected(storage_unavailable_on_early_return());
  return lock_core(*ctx.state);
}

std::expected<OpenCore, std::string> open_core(CommandContext& ctx) {
  auto core = lock_command_core(ctx);
  if (!core) return std::unexpected(core.error());
  auto store = (*core)->ensure_open();
  if (!store) return std::unexpected(store.error());
  return OpenCore{std::move(*core), **store};
}

std::expected<OpenCoreAtNow, std::string> open_core_at_now(CommandContext& ctx) {
  return open_core_at_now(ctx, [] { return std::expected<void, std::string>(); });
}

}  // namespace tesmo
