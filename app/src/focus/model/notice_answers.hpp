#pragma once
// The focus ticker's two questions to the store every five seconds, the pending completion notice and the due
// reminder, kept from one check to the next until what they depend on changes. On a large store each costs
// milliseconds (the due reminder scans every task), while on an idle machine neither answer moves for hours.
//
// - The completion notice is kept while the stamp of the completion-notice rows stays the same (kNoticeRows):
//   the settings' writes, the screen recorder's and the task writes leave it as it is.
// - The due reminder is kept while the records' stamp (kDueRows: the tasks, their due revisions and the
//   reminder receipts are records) stays the same and the wall clock stays where the answer holds:
//   a task found at some instant is still the first due one at every later instant (tasks that fall due later
//   sort after it) but not necessarily earlier; finding none holds until the next due date of a task that could
//   be reminded of (read with the answer), and at every earlier instant.
// Any failure is answered as it came and nothing is kept, so the next check asks the store again.
//
// AppCore keeps one, so the bootstrap snapshot takes the same answers the ticker keeps instead of reading them
// again, and keeps what it reads itself (the kept_ and keep_ pair).
//
// Used by one thread at a time, with the AppCore lock held (it reads through AppCore's store).

#include <optional>

#include "tesmo_core/error.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/time.hpp"

namespace tesmo {

class NoticeAnswers {
 public:
  // The rows each answer is read from: its stamp (Store::rows_stamp) is the one its kept answer is kept by.
  static constexpr tesmo_core::store::RowSet kNoticeRows = tesmo_core::store::RowSet::CompletionNotices;
  static constexpr tesmo_core::store::RowSet kDueRows = tesmo_core::store::RowSet::Records;

  tesmo_core::Result<std::optional<tesmo_core::Uuid>> pending_completion_notice(tesmo_core::store::Store& store);
  tesmo_core::Result<std::optional<tesmo_core::DueReminder>> next_due_reminder(tesmo_core::store::Store& store,
                                                                              tesmo_core::time::Timestamp now);

  // The answer kept for the rows at `stamp` (of kNoticeRows, of kDueRows) and, for the due reminder, the wall
  // clock at `now`, when one holds; nothing asks the store.
  std::optional<std::optional<tesmo_core::Uuid>> kept_notice(const tesmo_core::store::ChangeStamp& stamp) const;
  std::optional<std::optional<tesmo_core::DueReminder>> kept_due_reminder(const tesmo_core::store::ChangeStamp& stamp,
                                                                          tesmo_core::time::Timestamp now) const;
  // Keeps answers read by the caller from the rows at `stamp` (of kNoticeRows, of kDueRows):
  // the due reminder as next_due_reminder(now) gave it and, when it found none, next_reminder_due_after(now).
  void keep_notice(const tesmo_core::store::ChangeStamp& stamp, std::optional<tesmo_core::Uuid> id);
  void keep_due_reminder(const tesmo_core::store::ChangeStamp& stamp, tesmo_core::time::Timestamp now,
                         std::optional<tesmo_core::DueReminder> reminder,
                         std::optional<tesmo_core::time::Timestamp> next_due);

 private:
  struct Notice {
    tesmo_core::store::ChangeStamp stamp;
    std::optional<tesmo_core::Uuid> id;
  };
  struct Due {
    tesmo_core::store::ChangeStamp stamp;
    tesmo_core::time::Timestamp asked_at;
    std::optional<tesmo_core::DueReminder> reminder;
    std::optional<tesmo_core::time::Timestamp> next_due;  // with no reminder only
    bool holds_at(tesmo_core::time::Timestamp now) const;
  };
  std::optional<Notice> notice_;
  std::optional<Due> due_;
};

}  // namespace tesmo
