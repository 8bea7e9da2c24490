// The key/value settings table. Values are text; each feature owns its keys and their formats.

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::store {

Result<std::optional<std::string>> Store::get_metadata(std::string_view key) {
  auto stmt = connection_->prepare("SELECT value FROM tesmo_metadata WHERE key = ?1");
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind(1, key);
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  return stmt->column_text(0);
}

Result<void> Store::set_metadata(std::string_view key, std::string_view value) {
  return set_metadata_entries({MetadataEntry{std::string(key), std::string(value)}});
}

Result<void> Store::set_metadata_entries(const std::vector<MetadataEntry>& entries) {
  // The report zone is fixed when the file is created; nothing rewrites it.
  for (const auto& [key, value] : entries) {
    if (key == "report_zone" || text::trim_white_space(key).empty()) {
      return std::unexpected(Error::invalid("metadata key"));
    }
  }
  return sqlite::write_transaction(*connection_, [&]() -> Result<void> {
    for (const auto& [key, value] : entries) {
      auto update = connection_->prepare("UPDATE tesmo_metadata SET value = ?2 WHERE key = ?1");
      if (!update) return std::unexpected(update.error());
      if (auto done = update->bind(1, key).bind(2, value).run(); !done) return done;
      if (update->changes() > 0) continue;
      auto insert = connection_->prepare("INSERT INTO tesmo_metadata (key, value) VALUES (?1, ?2)");
      if (!insert) return std::unexpected(insert.error());
      if (auto done = insert->bind(1, key).bind(2, value).run(); !done) return done;
    }
    return {};
  });
}

Result<std::vector<MetadataEntry>> Store::metadata_with_prefix(std::string_view prefix) {
  if (text::trim_white_space(prefix).empty()) return std::unexpected(Error::invalid("metadata prefix"));
  const std::string pattern = std::string(prefix) + "%";
  std::vector<MetadataEntry> out;
  auto read = [&](sqlite::Statement& stmt) -> Result<void> {
    for (;;) {
      auto row = stmt.step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return {};
      out.emplace_back(stmt.column_text(0), stmt.column_text(1));
    }
  };

  // LIKE folds the case of ASCII letters only, so every key it accepts for a prefix that starts with a plain
  // ASCII character (not a wildcard) starts with that character in one of its cases. Those keys are read by a
  // range of the key index per case, upper case first as in key order, instead of testing every key.
  const unsigned char first = static_cast<unsigned char>(prefix.front());
  if (first < 0x20 || first > 0x7e || first == '_' || first == '%') {
    auto stmt = connection_->prepare("SELECT key, value FROM tesmo_metadata WHERE key LIKE ?1 ORDER BY key");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, pattern);
    if (auto done = read(*stmt); !done) return std::unexpected(done.error());
    return out;
  }
  std::string starts;
  if (first >= 'A' && first <= 'Z') starts = {static_cast<char>(first), static_cast<char>(first - 'A' + 'a')};
  else if (first >= 'a' && first <= 'z') starts = {static_cast<char>(first - 'a' + 'A'), static_cast<char>(first)};
  else starts = {static_cast<char>(first)};
  for (const char start : starts) {
    auto stmt = connection_->prepare(
        "SELECT key, value FROM tesmo_metadata WHERE key >= ?2 AND key < ?3 AND key LIKE ?1 ORDER BY key");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, pattern).bind(2, std::string(1, start)).bind(3, std::string(1, static_cast<char>(start + 1)));
    if (auto done = read(*stmt); !done) return std::unexpected(done.error());
  }
  return out;
}

}  // namespace tesmo_core::store
