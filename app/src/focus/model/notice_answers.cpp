#include "focus/model/notice_answers.hpp"

namespace tesmo {

namespace store = tesmo_core::store;
using tesmo_core::Result;
using tesmo_core::time::Timestamp;

bool NoticeAnswers::Due::holds_at(Timestamp now) const {
  if (reminder) return now.seconds() >= asked_at.seconds();
  return !next_due || now.seconds() < next_due->seconds();
}

std::optional<std::optional<tesmo_core::Uuid>> NoticeAnswers::kept_notice(const store::ChangeStamp& stamp) const {
  if (notice_ && notice_->stamp == stamp) return notice_->id;
  return std::nullopt;
}

std::optional<std::optional<tesmo_core::DueReminder>> NoticeAnswers::kept_due_reminder(const store::ChangeStamp& stamp,
                                                                                       Timestamp now) const {
  if (due_ && due_->stamp == stamp && due_->holds_at(now)) return due_->reminder;
  return std::nullopt;
}

void NoticeAnswers::keep_notice(const store::ChangeStamp& stamp, std::optional<tesmo_core::Uuid> id) {
  notice_ = Notice{stamp, id};
}

void NoticeAnswers::keep_due_reminder(const store::ChangeStamp& stamp, Timestamp now,
                                      std::optional<tesmo_core::DueReminder> reminder,
                                      std::optional<Timestamp> next_due) {
  const bool found = reminder.has_value();
  due_ = Due{stamp, now, std::move(reminder), found ? std::nullopt : next_due};
}

Result<std::optional<tesmo_core::Uuid>> NoticeAnswers::pending_completion_notice(store::Store& store) {
  auto stamp = store.rows_stamp(kNoticeRows);
  if (!stamp) {
    notice_.reset();
    return std::unexpected(stamp.error());
  }
  if (auto kept = kept_notice(*stamp)) return *kept;
  notice_.reset();
  auto id = store.pending_completion_notice();
  if (id) keep_notice(*stamp, *id);
  return id;
}

Result<std::optional<tesmo_core::DueReminder>> NoticeAnswers::next_due_reminder(store::Store& store, Timestamp now) {
  auto stamp = store.rows_stamp(kDueRows);
  if (!stamp) {
    due_.reset();
    return std::unexpected(stamp.error());
  }
  if (auto kept = kept_due_reminder(*stamp, now)) return *kept;
  due_.reset();
  auto reminder = store.next_due_reminder(now);
  if (!reminder) return reminder;
  std::optional<Timestamp> next_due;
  if (!*reminder) {
    auto later = store.next_reminder_due_after(now);
    if (!later) return reminder;  // answered, but not kept: the next check asks again
    next_due = *later;
  }
  keep_due_reminder(*stamp, now, *reminder, next_due);
  return reminder;
}

}  // namespace tesmo
