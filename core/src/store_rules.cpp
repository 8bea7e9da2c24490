// Application classification rules: the two lookups the screen tracker makes for every sample, and the person's
// own rule for an application, optionally carried back over the stored screen history.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "page_cache.hpp"
#include "sqlite.hpp"
#include "tesmo_core/store.hpp"
#include "tesmo_core/summary.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::store {
namespace {

// Rules written by the person always carry this priority; a built-in rule above it still decides.
constexpr std::int64_t kUserRulePriority = 100;

// Only the top rule is consulted: highest priority, a user rule before a built-in one of equal priority, then
// the smallest id. The equality prefix of rules_by_match finds the few rules of the application.
constexpr std::string_view kTopCategorySql =
    "SELECT category FROM classification_rules WHERE match_type = 'app_id' AND pattern = ?1 "
    "ORDER BY priority DESC, is_builtin ASC, id ASC LIMIT 1";
constexpr std::string_view kTopActivityCategorySql =
    "SELECT activity_category FROM classification_rules WHERE match_type = 'app_id' AND pattern = ?1 "
    "ORDER BY priority DESC, is_builtin ASC, id ASC LIMIT 1";

Result<std::string> checked_app_id(std::string_view raw) {
  const std::string_view trimmed = text::trim_white_space(raw);
  if (trimmed.empty() || trimmed.find('\0') != std::string_view::npos) {
    return std::unexpected(Error::invalid("app identity"));
  }
  return std::string(trimmed);
}

// The top rule's column for the application: nothing without a rule; a NULL column reads as nothing as well.
Result<std::optional<std::int64_t>> top_rule_value(sqlite::Connection& connection, std::string_view sql,
                                                   const std::string& app_id) {
  auto stmt = connection.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, app_id);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::int64_t>();
  return stmt->column_optional_int64(0);
}

}  // namespace

Result<std::optional<Category>> Store::app_category(std::string_view app_id) {
  auto id = checked_app_id(app_id);
  if (!id) return std::unexpected(id.error());
  auto value = top_rule_value(connection(), kTopCategorySql, *id);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<Category>();
  auto category = Category::from_stored(**value);
  if (!category) return std::unexpected(category.error());
  return std::optional<Category>(*category);
}

Result<std::optional<ActivityCategory>> Store::app_activity_category(std::string_view app_id) {
  auto id = checked_app_id(app_id);
  if (!id) return std::unexpected(id.error());
  auto value = top_rule_value(connection(), kTopActivityCategorySql, *id);
  if (!value) return std::unexpected(value.error());
  if (!*value) return std::optional<ActivityCategory>();
  auto category = ActivityCategory::from_stored(**value);
  if (!category) return std::unexpected(category.error());
  return std::optional<ActivityCategory>(*category);
}

Result<void> Store::save_user_app_rule(std::string_view app_id, Category category,
                                       std::optional<ActivityCategory> activity_category, time::Timestamp now,
                                       bool reclassify_history) {
  auto checked = checked_app_id(app_id);
  if (!checked) return std::unexpected(checked.error());
  const std::string& id = *checked;
  // Bound as NULL when the caller names no activity category; the statements then keep the stored one.
  auto bind_activity = [&](sqlite::Statement& stmt, int index) {
    if (activity_category) {
      stmt.bind(index, activity_category->stored());
    } else {
      stmt.bind_null(index);
    }
  };

  // Reclassifying rewrites rows spread over the whole table; the larger cache lasts until after the commit.
  std::optional<sqlite::ScopedPageCache> cache;
  if (reclassify_history) cache.emplace(connection());
  return sqlite::write_transaction(connection(), [&]() -> Result<void> {
    std::optional<std::string> existing;
    {
      auto stmt = connection().prepare(
          "SELECT id FROM classification_rules WHERE match_type = 'app_id' AND pattern = ?1 AND is_builtin = 0 "
          "ORDER BY priority DESC, id ASC LIMIT 1");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, id);
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (*row) existing = stmt->column_text(0);
    }
    if (!existing) {
      auto stmt = connection().prepare(
          "INSERT INTO classification_rules (id, match_type, pattern, category, activity_category, priority, "
          "is_builtin, updated_at) VALUES (?1, 'app_id', ?2, ?3, ?4, ?5, 0, ?6)");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, new_id_text())
          .bind(2, id)
          .bind(3, category.stored())
          .bind(5, kUserRulePriority)
          .bind(6, now);
      bind_activity(*stmt, 4);
      if (auto inserted = stmt->run(); !inserted) return inserted;
    } else {
      // Without an activity category from the caller the stored one stays as it is.
      auto stmt = connection().prepare(
          "UPDATE classification_rules SET category = ?2, priority = ?3, updated_at = ?4, "
          "activity_category = CASE WHEN ?5 IS NULL THEN activity_category ELSE ?5 END WHERE id = ?1");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, *existing).bind(2, category.stored()).bind(3, kUserRulePriority).bind(4, now);
      bind_activity(*stmt, 5);
      if (auto updated = stmt->run(); !updated) return updated;
    }
    if (!reclassify_history) return {};

    // The application's days, each with what the new category moves between the day's sums: rows are neither
    // split nor merged, so a day keeps its active seconds and only its focus and distraction seconds change, by
    // the idle-free rows that change category. Read before the rows are rewritten.
    struct DayChange {
      std::chrono::sys_days day;
      std::int64_t focus_delta = 0;
      std::int64_t distract_delta = 0;
    };
    std::vector<DayChange> days;
    {
      auto stmt = connection().prepare(
          "SELECT date_str, "
          "coalesce(sum(duration_sec) FILTER (WHERE is_afk = 0 AND category <> ?2), 0), "
          "coalesce(sum(duration_sec) FILTER (WHERE is_afk = 0 AND category <> ?2 AND category = 1), 0), "
          "coalesce(sum(duration_sec) FILTER (WHERE is_afk = 0 AND category <> ?2 AND category = -1), 0) "
          "FROM screen_activities WHERE app_id = ?1 GROUP BY date_str ORDER BY date_str");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, id).bind(2, category.stored());
      while (true) {
        auto row = stmt->step();
        if (!row) return std::unexpected(row.error());
        if (!*row) break;
        auto day = time::parse_date(stmt->column_view(0));
        if (!day) continue;
        const std::int64_t moving = stmt->column_int64(1);
        days.push_back(DayChange{std::chrono::sys_days(*day),
                                 (category == Category::Focus ? moving : 0) - stmt->column_int64(2),
                                 (category == Category::Distraction ? moving : 0) - stmt->column_int64(3)});
      }
      // Date texts that differ yet name one day (none are stored so, but parsing is lenient) are one day.
      std::sort(days.begin(), days.end(), [](const DayChange& a, const DayChange& b) { return a.day < b.day; });
    }
    {
      // One statement over every row of the application; rows are neither split nor merged. Rows that already
      // hold the new values are left unwritten.
      auto stmt = connection().prepare(
          "UPDATE screen_activities SET category = ?2, "
          "activity_category = CASE WHEN ?3 IS NULL THEN activity_category ELSE ?3 END "
          "WHERE app_id = ?1 AND (category <> ?2 OR (?3 IS NOT NULL AND activity_category <> ?3))");
      if (!stmt) return std::unexpected(stmt.error());
      stmt->bind(1, id).bind(2, category.stored());
      bind_activity(*stmt, 3);
      if (auto updated = stmt->run(); !updated) return updated;
    }
    // Each day once, in date order. A day with its summary row takes the change as a sum (what computing the day
    // again would come to); a day without one, or one named twice, is computed in full.
    auto shift = connection().prepare(
        "UPDATE daily_summaries SET screen_focus_sec = screen_focus_sec + ?2, "
        "screen_distract_sec = screen_distract_sec + ?3, updated_at = ?4 WHERE date_str = ?1");
    if (!shift) return std::unexpected(shift.error());
    for (std::size_t i = 0; i < days.size(); ++i) {
      const DayChange& change = days[i];
      if (i > 0 && days[i - 1].day == change.day) continue;
      const bool twice = i + 1 < days.size() && days[i + 1].day == change.day;
      const time::LocalDate date{change.day};
      if (!twice) {
        shift->reset();
        shift->bind(1, time::format_date(date)).bind(2, change.focus_delta).bind(3, change.distract_delta).bind(4, now);
        if (auto shifted = shift->run(); !shifted) return shifted;
        if (shift->changes() > 0) continue;
      }
      if (auto refreshed = summary::refresh_day(connection(), zone(), date, now); !refreshed) return refreshed;
    }
    return {};
  });
}

Result<void> Store::upsert_user_app_rule(std::string_view app_id, Category category, time::Timestamp now) {
  return save_user_app_rule(app_id, category, std::nullopt, now, true);
}

Result<void> Store::set_app_category_for_future(std::string_view app_id, Category category, time::Timestamp now) {
  return save_user_app_rule(app_id, category, std::nullopt, now, false);
}

Result<void> Store::upsert_user_app_classification(std::string_view app_id, Category category,
                                                   std::optional<ActivityCategory> activity_category,
                                                   time::Timestamp now, bool reclassify_history) {
  return save_user_app_rule(app_id, category, activity_category, now, reclassify_history);
}

}  // namespace tesmo_core::store
