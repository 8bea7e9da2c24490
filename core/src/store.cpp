// Opening the database: connection settings, recognising the file, the safety copy before an upgrade, the
// version scripts in one transaction, and owner-only files.

#include "tesmo_core/store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include <fmt/format.h>

#include "clipboard_search.hpp"
#include "row_changes.hpp"
#include "schema_scripts.hpp"
#include "sqlite.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::store {

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 5000;
// configure_wal retries a busy database every 10 ms, 500 times: about the 5 seconds of the busy timeout.
constexpr int kWalAttempts = 500;
constexpr auto kWalRetryPause = std::chrono::milliseconds(10);

constexpr std::string_view kCoreTables =
    "('tesmo_metadata', 'projects', 'tasks', 'focus_sessions', 'screen_activities', 'classification_rules', "
    "'daily_summaries')";

// ---- the deletion-authorization function

using SlotHandle = std::shared_ptr<FocusDeleteAuthorization>;

void focus_delete_authorized(sqlite3_context* context, int /*argc*/, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) != SQLITE_TEXT) {
    sqlite3_result_error(context, "tesmo_focus_delete_authorized expects a text id", -1);
    return;
  }
  const auto* bytes = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int size = sqlite3_value_bytes(argv[0]);
  const std::string_view id(bytes != nullptr ? bytes : "", static_cast<std::size_t>(size));
  if (!text::scalar_count(id)) {
    sqlite3_result_error(context, "tesmo_focus_delete_authorized expects valid UTF-8", -1);
    return;
  }
  auto& slot = *static_cast<SlotHandle*>(sqlite3_user_data(context));
  std::lock_guard lock(slot->mutex);
  sqlite3_result_int(context, slot->session_id && *slot->session_id == id ? 1 : 0);
}

void release_slot_handle(void* handle) { delete static_cast<SlotHandle*>(handle); }

Result<void> register_delete_authorization(sqlite::Connection& connection, const SlotHandle& slot) {
  auto* handle = new SlotHandle(slot);
  // On failure SQLite calls the destructor itself.
  const int rc = sqlite3_create_function_v2(connection.handle(), "tesmo_focus_delete_authorized", 1,
                                            SQLITE_UTF8 | SQLITE_INNOCUOUS, handle, focus_delete_authorized,
                                            nullptr, nullptr, release_slot_handle);
  if (rc != SQLITE_OK) return std::unexpected(connection.last_error(rc));
  return {};
}

// ---- connection settings

Result<std::int64_t> pragma_int(sqlite::Connection& connection, std::string_view sql) {
  auto stmt = connection.prepare_uncached(sql);
  if (!stmt) return std::unexpected(stmt.error());
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  return stmt->column_int64(0);
}

// The settings every connection needs.
Result<void> configure_reading(sqlite::Connection& connection) {
  if (const int rc = sqlite3_busy_timeout(connection.handle(), kBusyTimeoutMs); rc != SQLITE_OK) {
    return std::unexpected(connection.last_error(rc));
  }
  // Schema objects may call only innocuous functions.
  if (auto done = connection.exec("PRAGMA trusted_schema = OFF"); !done) return done;
  if (auto done = register_clipboard_search(connection); !done) return done;
  // Reads take pages straight from the mapped file instead of copying each one through a read call once the
  // page cache is full; writes still go through the journal as before.
  return connection.exec("PRAGMA mmap_size = 1073741824");
}

// The writing connection's settings: the reading ones, and the ones that only matter to writes.
Result<void> configure_connection(sqlite::Connection& connection) {
  if (auto done = configure_reading(connection); !done) return done;
  if (auto done = connection.exec("PRAGMA foreign_keys = ON"); !done) return done;
  auto foreign_keys = pragma_int(connection, "PRAGMA foreign_keys");
  if (!foreign_keys) return std::unexpected(foreign_keys.error());
  if (*foreign_keys != 1) return std::unexpected(Error::missing_connection_feature("foreign_keys"));
  // Recursive triggers and secure deletion are set explicitly because distributions build SQLite with
  // different defaults for both.
  if (auto done = connection.exec("PRAGMA recursive_triggers = OFF"); !done) return done;
  return connection.exec("PRAGMA secure_delete = ON");
}

// ReportZoneMismatch when the file was made for another report zone than the one it is opened in.
Result<void> check_report_zone(sqlite::Connection& connection, const time::ReportZone& zone) {
  auto read = connection.prepare_uncached("SELECT value FROM tesmo_metadata WHERE key = 'report_zone'");
  if (!read) return std::unexpected(read.error());
  if (auto row = read->step_row(); !row) return row;
  std::string stored = read->column_text(0);
  if (stored != zone.name()) return std::unexpected(Error::report_zone_mismatch(std::move(stored)));
  return {};
}

bool is_busy(const Error& error) {
  return error.kind() == Error::Sqlite && (error.database().code & 0xff) == SQLITE_BUSY;
}

// ---- files

Result<void> sync_path(const fs::path& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::invalid("backup sync"));
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return std::unexpected(Error::invalid("backup sync"));
  return {};
}

// Creates a new owner-only file, never through an existing name or link.
bool create_exclusive(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The copy of a version 1..7 file taken before it is upgraded, kept beside the database.
Result<void> take_pre_migration_backup(sqlite::Connection& connection, const fs::path& database,
                                       std::int64_t version) {
  const fs::path folder = database.parent_path();
  if (folder.empty()) return std::unexpected(Error::invalid("backup directory"));
  const fs::path backup = folder / fmt::format("tesmo-pre-v{}-{}.sqlite3", version, new_id_text());
  const std::string backup_text = backup.string();
  if (!text::scalar_count(backup_text)) return std::unexpected(Error::invalid("backup path"));
  // VACUUM INTO accepts an existing empty file; creating it first keeps it owner-only from the start and
  // refuses a link planted at the name.
  if (!create_exclusive(backup)) return std::unexpected(Error::invalid("backup path"));

  {
    auto vacuum = connection.prepare_uncached("VACUUM INTO ?1");
    if (!vacuum) return std::unexpected(vacuum.error());
    if (auto done = vacuum->bind(1, backup_text).run(); !done) return done;
  }
  {
    auto check = sqlite::Connection::open(backup_text, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
    if (!check) return std::unexpected(check.error());
    auto stmt = check->prepare_uncached("PRAGMA integrity_check");
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row || stmt->column_text(0) != "ok") return std::unexpected(Error::invalid("backup integrity"));
  }
  if (auto done = private_file(backup); !done) return done;
  if (auto done = sync_path(backup, O_WRONLY | O_NOFOLLOW); !done) return done;
  // The new directory entry must survive a crash as well.
  return sync_path(folder, O_RDONLY | O_DIRECTORY);
}

// ---- inside the open transaction

Result<void> upgrade(sqlite::Connection& connection, const time::ReportZone& zone) {
  auto version = validate_schema(connection);
  if (!version) return std::unexpected(version.error());
  const std::int64_t v = *version;

  if (v == 0) {
    if (auto done = connection.exec(schema_sql::v1); !done) return done;
    auto insert = connection.prepare_uncached("INSERT INTO tesmo_metadata (key, value) VALUES ('report_zone', ?1)");
    if (!insert) return std::unexpected(insert.error());
    if (auto done = insert->bind(1, zone.name()).run(); !done) return done;
    if (auto done = connection.exec(fmt::format("PRAGMA application_id = {}", kApplicationId)); !done) return done;
  } else if (auto same = check_report_zone(connection, zone); !same) {
    return same;
  }
  if (v == kSchemaVersion) return {};

  if (auto done = validate_foreign_keys(connection); !done) return done;
  if (v < 2) {
    if (auto done = connection.exec(schema_sql::v2); !done) return done;
  }
  if (auto done = validate_caches(connection, zone); !done) return done;
  const std::array<std::string_view, 6> later = {schema_sql::v3, schema_sql::v4, schema_sql::v5,
                                                 schema_sql::v6, schema_sql::v7, schema_sql::v8};
  for (std::int64_t script = 3; script <= kSchemaVersion; ++script) {
    if (script <= v) continue;
    if (auto done = connection.exec(later[static_cast<std::size_t>(script - 3)]); !done) return done;
  }
  if (auto done = validate_foreign_keys(connection); !done) return done;
  return connection.exec(fmt::format("PRAGMA user_version = {}", kSchemaVersion));
}

}  // namespace

// ---- Store

namespace {

// Numbers the openings of a database in this process, so that a stamp never matches one of an earlier opening
// whose counters happened to reach the same values.
std::uint64_t next_opening() {
  static std::atomic<std::uint64_t> openings{0};
  return openings.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace

Store::Store(std::unique_ptr<sqlite::Connection> connection, std::shared_ptr<FocusDeleteAuthorization> slot,
             time::ReportZone zone, fs::path path)
    : row_counts_(std::make_unique<RowCounts>()),
      connection_(std::move(connection)),
      opening_(next_opening()),
      delete_authorization_(std::move(slot)),
      zone_(zone),
      path_(std::move(path)) {
  count_row_changes(connection_->handle(), *row_counts_);
}

Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
Store::~Store() = default;

Result<Store> Store::open(const fs::path& path, const time::ReportZone& zone) {
  // A relative name could start with "file:" and be read as a URI with options of its own.
  if (!path.is_absolute()) return std::unexpected(Error::invalid("database path"));
  // A new database file is created owner-only; an existing one is left as it is.
  (void)create_exclusive(path);

  auto opened = sqlite::Connection::open(
      path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!opened) return std::unexpected(opened.error());
  auto connection = std::make_unique<sqlite::Connection>(std::move(*opened));
  auto slot = std::make_shared<FocusDeleteAuthorization>();
  if (auto done = register_delete_authorization(*connection, slot); !done) return std::unexpected(done.error());
  if (auto done = configure_connection(*connection); !done) return std::unexpected(done.error());

  auto version = validate_schema(*connection);
  if (!version) return std::unexpected(version.error());
  if (*version >= 1 && *version < kSchemaVersion) {
    if (auto done = take_pre_migration_backup(*connection, path, *version); !done) {
      return std::unexpected(done.error());
    }
  }
  if (auto done = configure_wal(*connection); !done) return std::unexpected(done.error());
  if (auto done = connection->exec("PRAGMA synchronous = FULL"); !done) return std::unexpected(done.error());

  if (auto done = sqlite::write_transaction(*connection, [&] { return upgrade(*connection, zone); }); !done) {
    return std::unexpected(done.error());
  }

  for (const char* suffix : {"", "-wal", "-shm"}) {
    fs::path file = path;
    file += suffix;
    std::error_code ec;
    if (*suffix != '\0' && !fs::exists(file, ec)) continue;
    if (auto done = private_file(file); !done) return std::unexpected(done.error());
  }
  return Store(std::move(connection), std::move(slot), zone, path);
}

Result<StoreStatus> Store::status() {
  auto stmt = connection_->prepare(fmt::format(
      "SELECT v.user_version, (SELECT value FROM tesmo_metadata WHERE key = 'report_zone') "
      "FROM pragma_user_version AS v "
      "WHERE v.user_version BETWEEN 1 AND 8 "
      "AND (SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN {}) = 7",
      kCoreTables));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  return StoreStatus{stmt->column_int64(0), stmt->column_text(1)};
}

Result<void> Store::checkpoint_wal() {
  auto stmt = connection_->prepare_uncached("PRAGMA wal_checkpoint(PASSIVE)");
  if (!stmt) return std::unexpected(stmt.error());
  if (auto row = stmt->step_row(); !row) return row;
  if (stmt->column_int64(0) != 0) return std::unexpected(Error::invalid("checkpoint busy"));
  return {};
}

Result<ChangeStamp> Store::change_stamp() {
  // Inside a transaction the rows read could still be taken back: a rollback restores them without a word to
  // the counting hook, and the stamp would go on describing rows the store no longer holds.
  if (!connection_->autocommit()) return std::unexpected(Error::invalid("change stamp inside a transaction"));
  auto version = connection_->prepare("PRAGMA data_version");
  if (!version) return std::unexpected(version.error());
  if (auto row = version->step_row(); !row) return std::unexpected(row.error());
  return ChangeStamp{opening_, sqlite3_total_changes64(connection_->handle()), version->column_int64(0)};
}

Result<ChangeStamp> Store::rows_stamp(RowSet rows) {
  auto stamp = change_stamp();
  if (!stamp) return stamp;
  // Rows changed while the counting hook was not the connection's own went uncounted: this stamp is refused,
  // and every later one differs from every earlier one, so whatever was kept by them is read again.
  if (!still_counting(connection_->handle(), *row_counts_)) {
    return std::unexpected(Error::missing_connection_feature("row change counting"));
  }
  stamp->own_changes = row_counts_->of(rows);
  return stamp;
}

void Store::release_memory() {
  (void)sqlite3_db_release_memory(connection_->handle());
  // Setting the same mapping size again changes nothing, so the mapping is dropped and then allowed again.
  auto size = connection_->prepare("PRAGMA mmap_size");
  if (!size) return;
  auto row = size->step();
  if (!row || !*row) return;
  const std::int64_t mapped = size->column_int64(0);
  size->reset();
  if (mapped <= 0) return;
  if (connection_->exec("PRAGMA mmap_size = 0")) (void)connection_->exec(fmt::format("PRAGMA mmap_size = {}", mapped));
}

std::optional<std::string> id_text(const std::optional<Uuid>& id) {
  if (!id) return std::nullopt;
  return id->text();
}

// ---- steps of open

Result<std::int64_t> validate_schema(sqlite::Connection& connection) {
  auto stmt = connection.prepare_uncached(fmt::format(
      "SELECT (SELECT application_id FROM pragma_application_id), "
      "(SELECT user_version FROM pragma_user_version), "
      "EXISTS (SELECT 1 FROM sqlite_schema WHERE substr(name, 1, 7) <> 'sqlite_'), "
      "(SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN {}) = 7",
      kCoreTables));
  if (!stmt) return std::unexpected(stmt.error());
  if (auto row = stmt->step_row(); !row) return std::unexpected(row.error());
  const std::int64_t application_id = stmt->column_int64(0);
  const std::int64_t version = stmt->column_int64(1);
  const bool has_objects = stmt->column_int64(2) != 0;
  const bool has_core_tables = stmt->column_int64(3) != 0;
  stmt->reset();

  if (application_id == 0) {
    if (version == 0 && !has_objects) return 0;
    return std::unexpected(Error::unrecognized_database());
  }
  if (application_id != kApplicationId || version <= 0) return std::unexpected(Error::unrecognized_database());
  if (version > kSchemaVersion) return std::unexpected(Error::unsupported_schema(version));

  // Probes only compile: a missing table or column shows as the database's own error.
  static constexpr std::array<std::string_view, 5> kProbes = {
      "SELECT af.logical_session_id, af.status, s.seq, fs.session_ids, tt.tag FROM active_focus AS af "
      "JOIN active_focus_segments AS s ON s.logical_session_id = af.logical_session_id "
      "JOIN focus_settlements AS fs ON fs.logical_session_id = af.logical_session_id "
      "JOIN task_tags AS tt ON tt.task_id = af.task_id",
      "SELECT (SELECT target_sec FROM active_focus), (SELECT target_sec FROM focus_settlements), "
      "(SELECT revision FROM task_revisions), (SELECT token FROM reschedule_receipts), "
      "(SELECT revision FROM reminder_receipts)",
      "SELECT activity_category FROM screen_activities",
      "SELECT activity_category FROM classification_rules",
      "SELECT id, kind, content, image_png, content_hash FROM clipboard_items",
  };
  if (version >= 5) {
    // A file of version 8 holds every table already, so one missing a table or column is refused before anything
    // reads it; older files get the later tables from the upgrade and only need the focus tables of version 5.
    const std::size_t probes = version == kSchemaVersion ? kProbes.size() : 1;
    for (std::size_t i = 0; i < probes; ++i) {
      if (auto probe = connection.prepare_uncached(kProbes[i]); !probe) return std::unexpected(probe.error());
    }
  }
  if (!has_objects || !has_core_tables) return std::unexpected(Error::unrecognized_database());
  return version;
}

Result<void> configure_wal(sqlite::Connection& connection) {
  for (int attempt = 1;; ++attempt) {
    auto stmt = connection.prepare_uncached("PRAGMA journal_mode = WAL");
    Result<void> row = stmt ? stmt->step_row() : Result<void>(std::unexpect, stmt.error());
    if (row) {
      std::string mode = stmt->column_text(0);
      for (char& c : mode) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      }
      if (mode == "wal") return {};
      return std::unexpected(Error::missing_connection_feature("WAL"));
    }
    if (!is_busy(row.error()) || attempt >= kWalAttempts) return row;
    std::this_thread::sleep_for(kWalRetryPause);
  }
}

Result<void> validate_foreign_keys(sqlite::Connection& connection) {
  auto found = pragma_int(connection, "SELECT EXISTS (SELECT 1 FROM pragma_foreign_key_check)");
  if (!found) return std::unexpected(found.error());
  if (*found != 0) return std::unexpected(Error::invalid("database foreign key references"));
  return {};
}

Result<void> validate_caches(sqlite::Connection& connection, const time::ReportZone& zone) {
  auto mismatch = pragma_int(connection,
                             "SELECT EXISTS (SELECT 1 FROM tasks AS t WHERE t.actual_sec <> "
                             "(SELECT coalesce(sum(f.duration_sec), 0) FROM focus_sessions AS f "
                             "WHERE f.task_id = t.id))");
  if (!mismatch) return std::unexpected(mismatch.error());
  if (*mismatch != 0) return std::unexpected(Error::inconsistent_cache("task duration"));
  return summary::validate_cache(connection, zone);
}

Result<void> private_file(const fs::path& path) {
  if (::chmod(path.c_str(), 0600) != 0) return std::unexpected(Error::invalid("private file permissions"));
  return {};
}

}  // namespace tesmo_core::store
