#include "notify/due_reminder.hpp"

namespace tesmo {

std::optional<PendingDueReminderDto> due_reminder_to_dto(const std::optional<tesmo_core::DueReminder>& reminder) {
  if (!reminder) return std::nullopt;
  return PendingDueReminderDto{reminder->task_id.text(), reminder->title, std::to_string(reminder->due_revision)};
}

nlohmann::ordered_json due_reminder_json(const std::optional<PendingDueReminderDto>& dto) {
  if (!dto) return nullptr;
  return nlohmann::ordered_json::array({(*dto)[0], (*dto)[1], (*dto)[2]});
}

}  // namespace tesmo
