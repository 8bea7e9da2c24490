// Backups: copying the open database into a new owner-only file, examining a file that claims to be a backup,
// and stripping clipboard history out of a copy.
//
// Paths are made absolute before SQLite sees them: SQLite reads a name that starts with "file:" as a URI whose
// query options (mode, vfs, immutable, ...) would change how the file is opened.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "sqlite.hpp"
#include "tesmo_core/store.hpp"
#include "unicode_text.hpp"

namespace tesmo_core::store {

namespace {

// Owns a file descriptor; closing errors after a successful fsync carry no information we act on.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

constexpr std::array<std::string_view, 7> kCoreTables = {
    "tesmo_metadata", "projects", "tasks", "focus_sessions", "screen_activities", "classification_rules",
    "daily_summaries"};

constexpr std::string_view kCoreTableCountSql =
    "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name IN "
    "('tesmo_metadata', 'projects', 'tasks', 'focus_sessions', 'screen_activities', 'classification_rules', "
    "'daily_summaries')";

// The library's own text for a result code, for failures that happen before SQLite is involved but that the
// callers treat as a failed copy.
Error library_error(int code) { return Error::sqlite(code, sqlite3_errstr(code)); }

std::filesystem::path absolute_path(const std::filesystem::path& path) {
  std::error_code ignored;
  std::filesystem::path absolute = std::filesystem::absolute(path, ignored);
  return absolute.empty() ? path : absolute;
}

// The file's folder, for the fsync that makes its directory entry durable.
std::filesystem::path parent_folder(const std::filesystem::path& absolute) {
  std::filesystem::path parent = absolute.parent_path();
  return parent.empty() ? std::filesystem::path("/") : parent;
}

bool fsync_folder(const std::filesystem::path& folder) {
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return dir.valid() && ::fsync(dir.get()) == 0;
}

}  // namespace

Result<void> Store::backup_to(const std::filesystem::path& path) {
  auto pending = start_backup_to(path);
  if (!pending) return std::unexpected(pending.error());
  return pending->finish();
}

Store::PendingBackup::PendingBackup(PendingBackup&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), folder_(std::move(other.folder_)), outcome_(std::move(other.outcome_)) {}

Store::PendingBackup::~PendingBackup() {
  if (fd_ >= 0) ::close(fd_);
}

Result<void> Store::PendingBackup::finish() {
  if (!outcome_) {
    // VACUUM INTO does not sync what it writes.
    if (fd_ < 0 || ::fsync(fd_) != 0 || !fsync_folder(folder_)) {
      outcome_ = Result<void>(std::unexpect, Error::invalid("backup sync"));
    } else {
      outcome_ = Result<void>();
    }
  }
  return *outcome_;
}

Result<Store::PendingBackup> Store::start_backup_to(const std::filesystem::path& path) {
  return copy_into(connection(), path);
}

Result<Store::PendingBackup> Store::start_backup_of_file(const std::filesystem::path& database,
                                                         const std::filesystem::path& path) {
  // Without CREATE a missing file stays missing, and without URI the name is only ever a file name. The
  // connection writes nothing: VACUUM INTO only reads its main database.
  auto opened =
      sqlite::Connection::open(absolute_path(database).native(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX);
  if (!opened) return std::unexpected(opened.error());
  // Reading the file through a mapping, as the store's own connections do, copies it faster; without one the
  // copy only takes longer.
  (void)opened->exec("PRAGMA mmap_size = 1073741824");
  return copy_into(*opened, path);
}

Result<Store::PendingBackup> Store::copy_into(sqlite::Connection& source, const std::filesystem::path& path) {
  // lstat, not stat: a dangling link is something that exists, and nothing is written through a link.
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0) {
    return std::unexpected(Error::invalid("backup destination already exists"));
  }
  if (!text::scalar_count(path.native())) return std::unexpected(Error::invalid("backup destination path"));
  const std::filesystem::path target = absolute_path(path);

  // Creating the file new and exclusive closes the gap between the check above and the copy, and gives it its
  // owner-only mode from the start; VACUUM INTO accepts an existing empty file.
  Fd created(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!created.valid()) {
    if (errno == EEXIST) return std::unexpected(Error::invalid("backup destination already exists"));
    return std::unexpected(library_error(SQLITE_CANTOPEN));
  }

  auto vacuum = source.prepare_uncached("VACUUM INTO ?1");
  if (!vacuum) return std::unexpected(vacuum.error());
  vacuum->bind(1, target.native());
  if (auto copied = vacuum->run(); !copied) return std::unexpected(copied.error());

  if (::fchmod(created.get(), 0600) != 0) return std::unexpected(Error::invalid("backup permissions"));
  // The copy must have gone into the file created above, not into something put in its place meanwhile.
  struct stat ours {};
  struct stat at_path {};
  if (::fstat(created.get(), &ours) != 0 || ::lstat(target.c_str(), &at_path) != 0 || !S_ISREG(at_path.st_mode) ||
      ours.st_dev != at_path.st_dev || ours.st_ino != at_path.st_ino) {
    return std::unexpected(Error::invalid("backup file"));
  }
  // The copy sits in the kernel's cache; its writing starts now so it runs while the caller goes on (a purge
  // deletes rows meanwhile), and finish() waits for what is left. A refusal here only costs that overlap.
  (void)::sync_file_range(created.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return PendingBackup(created.release(), parent_folder(target));
}

Result<std::pair<std::string, std::int64_t>> Store::inspect_backup(const std::filesystem::path& path) {
  const std::filesystem::path source = absolute_path(path);
  auto opened = sqlite::Connection::open(source.native(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!opened) return std::unexpected(opened.error());
  sqlite::Connection& db = *opened;

  {
    auto check = db.prepare_uncached("PRAGMA integrity_check");
    if (!check) return std::unexpected(check.error());
    auto row = check->step();
    if (!row) return std::unexpected(row.error());
    if (!*row || check->column_text(0) != "ok") return std::unexpected(Error::unrecognized_database());
  }

  std::int64_t version = 0;
  {
    auto identity = db.prepare_uncached(
        "SELECT application_id, user_version FROM pragma_application_id, pragma_user_version");
    if (!identity) return std::unexpected(identity.error());
    if (auto row = identity->step_row(); !row) return std::unexpected(row.error());
    version = identity->column_int64(1);
    if (identity->column_int64(0) != kApplicationId || version < 5 || version > kSchemaVersion) {
      return std::unexpected(Error::unrecognized_database());
    }
  }

  {
    auto tables = db.prepare_uncached(kCoreTableCountSql);
    if (!tables) return std::unexpected(tables.error());
    if (auto row = tables->step_row(); !row) return std::unexpected(row.error());
    if (tables->column_int64(0) != static_cast<std::int64_t>(kCoreTables.size())) {
      return std::unexpected(Error::unrecognized_database());
    }
  }

  {
    auto dangling = db.prepare_uncached("SELECT EXISTS (SELECT 1 FROM pragma_foreign_key_check)");
    if (!dangling) return std::unexpected(dangling.error());
    if (auto row = dangling->step_row(); !row) return std::unexpected(row.error());
    if (dangling->column_int64(0) != 0) return std::unexpected(Error::invalid("backup foreign keys"));
  }

  auto zone = db.prepare_uncached("SELECT value FROM tesmo_metadata WHERE key = 'report_zone'");
  if (!zone) return std::unexpected(zone.error());
  auto row = zone->step();
  if (!row) return std::unexpected(row.error());
  if (!*row || zone->is_null(0)) return std::unexpected(Error::invalid("backup report zone"));
  return std::pair<std::string, std::int64_t>(zone->column_text(0), version);
}

Result<void> Store::strip_clipboard_from_backup(const std::filesystem::path& path) {
  const std::filesystem::path target = absolute_path(path);
  auto opened = sqlite::Connection::open(
      target.native(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
  if (!opened) return std::unexpected(opened.error());
  // VACUUM rebuilds the file from live rows only, so no deleted content stays behind in free pages.
  return opened->exec("DELETE FROM clipboard_items; VACUUM;");
}

}  // namespace tesmo_core::store
