#include "runtime/kept_reads.hpp"

#include <algorithm>

namespace tesmo {

namespace {

bool same(const std::optional<tesmo_core::store::ChangeStamp>& now,
          const std::optional<tesmo_core::store::ChangeStamp>& kept) {
  return now && kept && *now == *kept;
}

}  // namespace

void KeptReads::describe(const std::optional<tesmo_core::store::ChangeStamp>& records,
                         const std::optional<tesmo_core::store::ChangeStamp>& rest_keys) {
  let_go_.clear();
  if (!same(records, records_)) {
    records_ = records;
    if (tasks_) let_go_.push_back(tasks_->owner());
    for (const Window& window : windows_) let_go_.push_back(window.sessions.owner());
    tasks_.reset();
    windows_.clear();
  }
  if (!same(rest_keys, rest_keys_)) {
    rest_keys_ = rest_keys;
    if (rest_runs_) let_go_.push_back(rest_runs_->owner());
    rest_runs_.reset();
  }
}

std::optional<Shared<std::vector<tesmo_core::FocusSession>>> KeptReads::sessions(tesmo_core::time::LocalDate today,
                                                                                 std::uint32_t days) const {
  for (const Window& window : windows_) {
    if (window.today == today && window.days == days) return window.sessions;
  }
  return std::nullopt;
}

void KeptReads::keep_tasks(Shared<std::vector<tesmo_core::Task>> tasks) {
  if (records_) tasks_ = std::move(tasks);
}

void KeptReads::keep_rest_runs(Shared<std::vector<tesmo_core::store::MetadataEntry>> runs) {
  if (rest_keys_) rest_runs_ = std::move(runs);
}

void KeptReads::keep_sessions(tesmo_core::time::LocalDate today, std::uint32_t days,
                              Shared<std::vector<tesmo_core::FocusSession>> sessions) {
  if (!records_) return;
  // A window of another day no longer answers anything: the day it ends on has passed (or is yet to come).
  std::erase_if(windows_, [&](const Window& window) {
    const bool replaced = window.days == days || window.today != today;
    if (replaced) let_go_.push_back(window.sessions.owner());
    return replaced;
  });
  windows_.push_back(Window{today, days, std::move(sessions)});
}

}  // namespace tesmo
