#include "data/readiness_commands.hpp"

#include <algorithm>
#include <functional>

#include "data/product_readiness.hpp"
#include "data/shell_status.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"

namespace tesmo {

namespace {

using Store = tesmo_core::store::Store;

// The last step of the guide; a later one is stored as this.
constexpr std::uint32_t kLastOnboardingStep = 3;

// The frame every readiness command shares: lock, open, the command's write (none for a read), the record.
CommandResult readiness_reply(CommandContext& ctx, const std::function<tesmo_core::Result<void>(Store&)>& write) {
  auto opened = open_core(ctx);
  if (!opened) return std::unexpected(opened.error());
  if (write) {
    if (auto written = write(opened->store); !written) return std::unexpected(map_core_err(written.error()));
  }
  nlohmann::ordered_json json = product_readiness_from_store(opened->store, ctx.platform.login_item.enabled());
  return json;
}

}  // namespace

void register_readiness_commands(CommandRegistry& registry) {
  registry.add_without_arguments("get_product_readiness",
                                 [](CommandContext& ctx) { return readiness_reply(ctx, nullptr); });
  registry.add("set_onboarding_step", [](CommandContext& ctx) -> CommandResult {
    auto step = ctx.args.required_u32("step");
    if (!step) return std::unexpected(step.error());
    const std::string text = std::to_string(std::min(*step, kLastOnboardingStep));
    return readiness_reply(ctx, [&](Store& store) { return store.set_metadata("app_onboarding_step", text); });
  });
  // Both keys in one transaction: the guide is never complete at a stale step, or reset only half-way.
  registry.add_without_arguments("complete_onboarding", [](CommandContext& ctx) {
    return readiness_reply(ctx, [](Store& store) {
      return store.set_metadata_entries({{"app_onboarding_completed", "1"}, {"app_onboarding_step", "0"}});
    });
  });
  registry.add_without_arguments("reset_onboarding", [](CommandContext& ctx) {
    return readiness_reply(ctx, [](Store& store) {
      return store.set_metadata_entries({{"app_onboarding_completed", "0"}, {"app_onboarding_step", "0"}});
    });
  });
  // The file is switched before the lock is taken: it is no state of AppCore's, and a store that cannot open
  // must not keep the person from switching it. The record is then read under the lock as usual.
  registry.add("set_launch_at_login", [](CommandContext& ctx) -> CommandResult {
    auto enabled = ctx.args.required_bool("enabled");
    if (!enabled) return std::unexpected(enabled.error());
    if (auto switched = ctx.platform.login_item.set_enabled(*enabled); !switched) {
      return std::unexpected(switched.error());
    }
    return readiness_reply(ctx, nullptr);
  });
}

}  // namespace tesmo
