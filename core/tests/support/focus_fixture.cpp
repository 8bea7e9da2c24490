#include "support/focus_fixture.hpp"

#include <fmt/format.h>

#include <stdexcept>

namespace tesmo_test {

tesmo_core::Uuid uuid(std::string_view text) {
  auto id = tesmo_core::Uuid::parse(text, "test id");
  if (!id) throw std::runtime_error(id.error().message());
  return *id;
}

FocusFixture::FocusFixture() {
  const std::string failed = t.exec(fmt::format(
      "INSERT INTO projects (id, name, created_at) VALUES ('{0}', 'Inbox', 0);"
      "INSERT INTO tasks (id, project_id, title, created_at, updated_at) VALUES ('{1}', '{0}', 'Write', 0, 0);",
      kProjectId, kTaskId));
  if (!failed.empty()) throw std::runtime_error(failed);
}

std::string FocusFixture::add_session(std::int64_t start, std::int64_t end, bool with_task) {
  const std::string binding = with_task ? fmt::format("'{}', '{}'", kTaskId, kProjectId) : "NULL, NULL";
  return t.exec(fmt::format(
      "INSERT INTO focus_sessions (id, task_id, project_id, start_at, end_at, date_str, source, created_at) "
      "VALUES ('6f1b1d1e-0000-4000-8000-1{:011d}', {}, {}, {}, '2024-03-05', 'backfill', {})",
      next_session++, binding, start, end, end));
}

std::int64_t FocusFixture::count(std::string_view table) {
  return t.query_int(fmt::format("SELECT COUNT(*) FROM {}", table));
}

}  // namespace tesmo_test
