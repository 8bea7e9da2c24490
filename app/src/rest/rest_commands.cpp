// The four Rest Space commands. start and stop go through the break's control (which waits for the main thread
// without the AppCore lock); the state is a copy taken under the lock; the preferences are stored before they
// replace the ones in memory.
#include "rest/rest_commands.hpp"

#include "runtime/app_core.hpp"
#include "runtime/core_errors.hpp"

namespace tesmo {

namespace {

CommandResult start_rest_space(const rest_window::ControlPtr& control, CommandContext& ctx) {
  auto text = ctx.args.required_string("kind");
  if (!text) return std::unexpected(text.error());
  auto kind = rest::parse_kind(*text);
  if (!kind) {
    return std::unexpected(ctx.args.argument_error("kind", "unknown variant, expected one of eye, breathe, short"));
  }
  if (auto started = rest_window::start(control, *kind, false); !started) return std::unexpected(started.error());
  return nullptr;
}

CommandResult stop_rest_space(const rest_window::ControlPtr& control, CommandContext& ctx) {
  auto input = ctx.args.optional_string("input");
  if (!input) return std::unexpected(input.error());
  if (auto stopped = rest_window::stop_with_reason(control, end_for_stop_input(*input)); !stopped) {
    return std::unexpected(stopped.error());
  }
  return nullptr;
}

CommandResult rest_space_state(CommandContext& ctx) {
  auto core = lock_core(*ctx.state);
  if (!core) return std::unexpected(core.error());
  std::optional<rest::State> held = (*core)->rest_session.held();
  core->unlock();
  if (!held) return nullptr;
  return nlohmann::ordered_json(*held);
}

CommandResult set_rest_preferences(CommandContext& ctx) {
  const auto& raw = ctx.args.raw();
  auto it = raw.is_object() ? raw.find("preferences") : raw.end();
  if (it == raw.end() || it->is_null()) return std::unexpected(ctx.args.argument_error("preferences", "missing required key"));
  if (!it->is_object()) return std::unexpected(ctx.args.argument_error("preferences", "expected an object"));
  auto read = rest::read_preferences(*it);
  if (!read) return std::unexpected(ctx.args.argument_error("preferences", read.error()));
  rest::Preferences preferences = *read;

  auto core = lock_core(*ctx.state);
  if (!core) return std::unexpected(core.error());
  preferences.idle_minutes = std::min(preferences.idle_minutes, rest::kMaxIdleMinutes);
  auto encoded = rest::encode_preferences(preferences);
  if (!encoded) return std::unexpected(encoded.error());
  auto db = (*core)->ensure_open();
  if (!db) return std::unexpected(db.error());
  if (auto written = (*db)->set_metadata(rest::kPreferencesKey, *encoded); !written) {
    return std::unexpected(map_core_err(written.error()));
  }
  (*core)->rest_preferences = preferences;
  core->unlock();
  return nlohmann::ordered_json(preferences);
}

}  // namespace

rest::End end_for_stop_input(const std::optional<std::string>& input) {
  if (!input) return rest::End::Exited;
  if (*input == "shortcut") return rest::End::Shortcut;
  if (*input == "held") return rest::End::Held;
  if (*input == "click") return rest::End::Click;
  if (*input == "escape") return rest::End::Escape;
  return rest::End::Exited;
}

void register_rest_commands(CommandRegistry& registry, rest_window::ControlPtr control) {
  registry.add("start_rest_space", [control](CommandContext& ctx) { return start_rest_space(control, ctx); });
  registry.add("stop_rest_space", [control](CommandContext& ctx) { return stop_rest_space(control, ctx); });
  registry.add_without_arguments("rest_space_state", rest_space_state);
  registry.add("set_rest_preferences", set_rest_preferences);
}

}  // namespace tesmo
