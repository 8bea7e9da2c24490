#include "shell/shortcuts/global_shortcuts.hpp"

#include <array>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "shell/shortcuts/accelerator.hpp"
#include "runtime/command_prelude.hpp"
#include "runtime/events.hpp"

namespace tesmo {

namespace {

// In their fixed order: start-up registration, the conflict check and the bindings of every reply.
constexpr std::array<ShortcutAction, 3> kActions = {{
    {"clipboard", "Clipboard", "shortcut_clipboard", "CmdOrCtrl+Shift+V", "shortcut_clipboard_error",
     "clipboard_shortcut_error"},
    {"quick_search", "Quick Search", "shortcut_quick_search", "CmdOrCtrl+Shift+F", "shortcut_quick_search_error",
     "quick_search_shortcut_error"},
    {"quick_capture", "Quick Capture", "shortcut_quick_capture", "CmdOrCtrl+Shift+T", "shortcut_quick_capture_error",
     "quick_capture_shortcut_error"},
}};

// How long a command waits for the main thread to do its registrations.
constexpr std::chrono::milliseconds kRegistrationWait{5000};

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos;
}

bool usable(std::string_view accelerator) { return !is_blank(accelerator) && parse_accelerator(accelerator).has_value(); }

bool previously_failed(tesmo_core::store::Store& store, const ShortcutAction& action) {
  auto flag = store.get_metadata(action.settings_error_key);
  return flag && *flag && **flag == "1";
}

std::function<void()> press_handler(ShortcutContext& context, const ShortcutAction& action) {
  ShellWindowContext& windows = context.windows;
  const std::string id = action.id;
  if (id == "clipboard") {
    return [&windows] {
      emit_event(windows.platform.events, "tesmo://toggle-island-clipboard", nullptr);
      if (windows.platform.windows.exists("island")) (void)windows.platform.windows.focus("island");
    };
  }
  if (id == "quick_search") {
    return [&context] {
      (void)context.windows.platform.main_thread.post([&context] { quick_search_step(context.windows); });
    };
  }
  return [&context] {
    (void)context.windows.platform.main_thread.post([&context] { quick_capture_step(context.windows); });
  };
}

// Runs `step` on the main thread and waits for it. Unlike a plain post-and-wait, a step that has not started when
// the wait gives up never runs: a command that answered "not done" is never contradicted by a late registration.
template <class R>
std::optional<R> run_on_main(MainThread& main, std::function<R()> step) {
  if (main.is_main_thread()) return step();
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    enum { pending, running, done, abandoned } state = pending;
    std::optional<R> result;
  };
  auto shared = std::make_shared<Shared>();
  const bool posted = main.post([shared, step = std::move(step)] {
    {
      std::lock_guard lock(shared->mutex);
      if (shared->state == Shared::abandoned) return;
      shared->state = Shared::running;
    }
    R value = step();
    std::lock_guard lock(shared->mutex);
    shared->result.emplace(std::move(value));
    shared->state = Shared::done;
    shared->changed.notify_all();
  });
  if (!posted) return std::nullopt;
  std::unique_lock lock(shared->mutex);
  if (!shared->changed.wait_for(lock, kRegistrationWait, [&] { return shared->state == Shared::done; })) {
    if (shared->state == Shared::pending) {
      shared->state = Shared::abandoned;
      return std::nullopt;
    }
    // Already running on the main thread: it finishes soon, and its outcome is what stands.
    shared->changed.wait(lock, [&] { return shared->state == Shared::done; });
  }
  return std::move(shared->result);
}

// What the registration on the main thread changed (the new accelerator registered, the previous one
// unregistered), so that a later failure can undo it.
struct RegistrationChange {
  bool registered_new = false;
  bool unregistered_previous = false;
};

void undo_change(ShortcutContext& context, const ShortcutAction& action, const RegistrationChange& change,
                 const std::string& normalised, const std::string& previous) {
  Shortcuts& facility = context.windows.platform.shortcuts;
  (void)run_on_main<bool>(context.windows.platform.main_thread, [&]() -> bool {
    if (change.registered_new) (void)facility.unregister_shortcut(normalised);
    if (change.unregistered_previous) (void)register_tool_shortcut(context, action.id, previous);
    return true;
  });
}

CommandResult set_shortcut(ShortcutContext& context, CommandContext& call) {
  auto action_arg = call.args.required_string("action");
  if (!action_arg) return std::unexpected(action_arg.error());
  const ShortcutAction* action = find_shortcut_action(*action_arg);
  if (action == nullptr) return std::unexpected(std::string("invalid:shortcut action"));
  auto accelerator_arg = call.args.required_string("accelerator");
  if (!accelerator_arg) return std::unexpected(accelerator_arg.error());
  auto normalised_result = normalize_accelerator(*accelerator_arg);
  if (!normalised_result) return std::unexpected(normalised_result.error());
  const std::string normalised = *normalised_result;

  std::string previous;
  bool failed_before = false;
  {
    auto opened = open_core(call);
    if (!opened) return std::unexpected(opened.error());
    tesmo_core::store::Store& db = opened->store;
    previous = shortcut_accelerator_from_store(db, action->id);
    failed_before = previously_failed(db, *action);
    if (!normalised.empty()) {
      for (const auto& other : kActions) {
        if (&other == action) continue;
        if (same_accelerator(normalised, shortcut_accelerator_from_store(db, other.id))) {
          return std::unexpected(std::string("shortcut_conflict:") + other.display_name);
        }
      }
    }
  }

  // Registrations run without the lock: the main thread may need it meanwhile. The new accelerator is
  // registered before the previous one goes, so a refusal leaves the previous shortcut in force.
  const bool unchanged = same_accelerator(previous, normalised);
  RegistrationChange change;
  if (!unchanged || failed_before) {
    Shortcuts& facility = context.windows.platform.shortcuts;
    auto outcome = run_on_main<std::expected<RegistrationChange, std::string>>(
        context.windows.platform.main_thread, [&]() -> std::expected<RegistrationChange, std::string> {
          RegistrationChange done;
          if (!normalised.empty()) {
            if (auto r = register_tool_shortcut(context, action->id, normalised); !r) return std::unexpected(r.error());
            done.registered_new = true;
          }
          if (!unchanged && !is_blank(previous)) done.unregistered_previous = facility.unregister_shortcut(previous).has_value();
          return done;
        });
    if (!outcome) return std::unexpected("shortcut_unavailable:" + main_thread_unavailable_error());
    if (!*outcome) return std::unexpected("shortcut_unavailable:" + outcome->error());
    change = **outcome;
  }

  // From here on a failure puts the previous registration back, so that what is live and what is stored agree.
  // A failed lock or open has let go of the lock already when the undo waits for the main thread.
  auto opened = open_core(call);
  if (!opened) {
    undo_change(context, *action, change, normalised, previous);
    return std::unexpected(opened.error());
  }
  if (!opened->store.set_metadata(action->accelerator_key, normalised)) {
    opened->core.unlock();
    undo_change(context, *action, change, normalised, previous);
    return std::unexpected(std::string("shortcut_save_failed"));
  }
  record_shortcut_state(opened->store, action->id, normalised, true);
  auto settings = shortcut_settings_from_store(opened->store);
  opened->core.unlock();
  return nlohmann::ordered_json(settings);
}

CommandResult get_shortcut_settings(CommandContext& call) {
  auto opened = open_core(call);
  if (!opened) return std::unexpected(opened.error());
  auto settings = shortcut_settings_from_store(opened->store);
  opened->core.unlock();
  return nlohmann::ordered_json(settings);
}

}  // namespace

const ShortcutAction* find_shortcut_action(std::string_view id) {
  for (const auto& action : kActions) {
    if (id == action.id) return &action;
  }
  return nullptr;
}

std::string shortcut_accelerator_from_store(tesmo_core::store::Store& store, std::string_view action_id) {
  const ShortcutAction* action = find_shortcut_action(action_id);
  if (action == nullptr) return {};
  auto stored = store.get_metadata(action->accelerator_key);
  if (stored && *stored) return **stored;
  return action->default_accelerator;
}

void record_shortcut_state(tesmo_core::store::Store& store, std::string_view action_id, std::string_view accelerator,
                           bool registered) {
  const ShortcutAction* action = find_shortcut_action(action_id);
  if (action == nullptr) return;
  const bool failed = !accelerator.empty() && !registered;
  const std::string flag = failed ? "1" : "0";
  // One transaction: the accelerator and both flags of the action always change together.
  (void)store.set_metadata_entries({{action->accelerator_key, std::string(accelerator)},
                                    {action->settings_error_key, flag},
                                    {action->clipboard_error_key, flag}});
}

ShortcutSettingsDto shortcut_settings_from_store(tesmo_core::store::Store& store) {
  ShortcutSettingsDto settings;
  for (const auto& action : kActions) {
    ShortcutBindingDto binding;
    binding.action = action.id;
    binding.accelerator = shortcut_accelerator_from_store(store, action.id);
    binding.default_accelerator = action.default_accelerator;
    const bool is_usable = usable(binding.accelerator);
    const bool flagged = previously_failed(store, action);
    if (!is_usable && !binding.accelerator.empty()) {
      binding.error = "invalid_shortcut";
    } else if (flagged) {
      binding.error = "shortcut_unavailable";
    }
    binding.registered = is_usable && !flagged;
    settings.bindings.push_back(std::move(binding));
  }
  return settings;
}

std::expected<void, std::string> register_tool_shortcut(ShortcutContext& context, std::string_view action_id,
                                                        const std::string& accelerator) {
  if (is_blank(accelerator)) return {};
  const ShortcutAction* action = find_shortcut_action(action_id);
  if (action == nullptr) return std::unexpected("unknown shortcut action " + std::string(action_id));
  return context.windows.platform.shortcuts.register_shortcut(accelerator, press_handler(context, *action));
}

std::vector<std::pair<std::string, std::string>> register_stored_shortcuts(ShortcutContext& context,
                                                                           SharedState& state) {
  std::vector<std::pair<std::string, std::string>> failures;
  {
    auto core = state.core->lock();
    if (!core || !(*core)->store) return failures;
    tesmo_core::store::Store& store = *(*core)->store;
    for (const auto& action : kActions) {
      const std::string accelerator = shortcut_accelerator_from_store(store, action.id);
      bool registered = true;
      if (!accelerator.empty()) {
        if (auto r = register_tool_shortcut(context, action.id, accelerator); !r) {
          registered = false;
          failures.emplace_back(action.id, r.error());
        }
      }
      record_shortcut_state(store, action.id, accelerator, registered);
    }
  }
  return failures;
}

void register_shortcut_commands(CommandRegistry& registry, ShortcutContext& context) {
  registry.add("set_shortcut", [&context](CommandContext& call) { return set_shortcut(context, call); });
  registry.add("get_shortcut_settings", [](CommandContext& call) { return get_shortcut_settings(call); });
}

}  // namespace tesmo
