// set_app_language: store the choice, tell the pages, switch the native texts, refresh the tray's texts.
#include "i18n/i18n.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/core_errors.hpp"
#include "runtime/events.hpp"
#include "data/product_readiness.hpp"
#include "shell/shell_commands.hpp"
#include "data/shell_status.hpp"
#include "shell/tray/tray_texts.hpp"

namespace tesmo {

namespace i18n {
Lang lang_from_store(tesmo_core::store::Store& store, const Environment& environment) {
  auto value = store.get_metadata("app_language");
  return resolve_setting(value && *value ? **value : std::string("system"), environment);
}
}  // namespace i18n

void register_language_commands(CommandRegistry& registry) {
  registry.add("set_app_language", [](CommandContext& ctx) -> CommandResult {
    auto language = ctx.args.required_string("language");
    if (!language) return std::unexpected(language.error());
    if (*language != "zh" && *language != "en" && *language != "system") {
      return std::unexpected("invalid:language");
    }
    auto opened = open_core(ctx);
    if (!opened) return std::unexpected(opened.error());
    if (auto written = opened->store.set_metadata("app_language", *language); !written) {
      return std::unexpected(map_core_err(written.error()));
    }
    emit_event(ctx.platform.events, "tesmo://language-changed", *language);
    i18n::set_current(i18n::resolve_setting(*language, ctx.platform.environment));
    // The lock is held here: hand the tray's texts to the main thread without waiting for it.
    refresh_tray_texts(ctx.platform, *ctx.state);
    nlohmann::ordered_json json = product_readiness_from_store(opened->store, ctx.platform.login_item.enabled());
    return json;
  });
}

}  // namespace tesmo
