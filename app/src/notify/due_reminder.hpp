#pragma once
// The next due-task reminder as the web application receives it: [task id, task title, due revision as text].
// The revision travels as text so the page hands it back unchanged to acknowledge_due_reminder.

#include <array>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tesmo_core/records.hpp"

namespace tesmo {

using PendingDueReminderDto = std::array<std::string, 3>;

// Absent stays absent; the revision is signed decimal text ("-" before a negative one).
std::optional<PendingDueReminderDto> due_reminder_to_dto(const std::optional<tesmo_core::DueReminder>& reminder);

// The three strings as a JSON array, or null.
nlohmann::ordered_json due_reminder_json(const std::optional<PendingDueReminderDto>& dto);

}  // namespace tesmo
