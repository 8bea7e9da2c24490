#pragma once
// The Rest Space commands of the web application: start_rest_space, stop_rest_space, rest_space_state and
// set_rest_preferences; and the wellness reminder and water count commands.

#include <string_view>

#include "rest/model/rest_records.hpp"
#include "rest/rest_window.hpp"
#include "runtime/dispatch.hpp"

namespace tesmo {

// The end a "stop_rest_space" input stands for: "shortcut", "held", "click" and "escape" exactly (same case);
// anything else, or no input, "exited".
rest::End end_for_stop_input(const std::optional<std::string>& input);

// The control outlives the registry.
void register_rest_commands(CommandRegistry& registry, rest_window::ControlPtr control);
// set_wellness_reminders, trigger_wellness_reminder, acknowledge_wellness_notice, snooze_wellness_notice,
// set_reminder_channels and increment_water_count.
void register_wellness_commands(CommandRegistry& registry);

}  // namespace tesmo
