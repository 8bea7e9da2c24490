#include "data/pending_restore.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "runtime/app_core.hpp"
#include "runtime/clock_reading.hpp"
#include "runtime/core_errors.hpp"
#include "tesmo_core/records.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

namespace fs = std::filesystem;

namespace {

using Fail = std::unexpected<std::string>;

bool fsync_path(const fs::path& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool fsync_folder(const fs::path& folder) { return fsync_path(folder, O_RDONLY | O_DIRECTORY); }

struct Request {
  std::string backup_path;
};

std::expected<Request, std::string> parse_request(const std::string& text) {
  nlohmann::json value;
  try {
    value = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception&) {
    return Fail("restore_request_invalid");
  }
  if (!value.is_object()) return Fail("restore_request_invalid");
  auto backup = value.find("backupPath");
  if (backup == value.end() || !backup->is_string()) return Fail("restore_request_invalid");
  auto safety = value.find("safetyBackupPath");
  if (safety != value.end() && !safety->is_string() && !safety->is_null()) return Fail("restore_request_invalid");
  auto at = value.find("requestedAt");
  if (at == value.end() || !at->is_number_integer()) return Fail("restore_request_invalid");
  return Request{backup->get<std::string>()};
}

// Copies `from` into a new owner-only file `to` and flushes it; false on any failure.
bool copy_new_file(const fs::path& from, const fs::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    for (ssize_t done = 0; done < n;) {
      ssize_t w = ::write(out, buffer + done, static_cast<size_t>(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        ok = false;
        break;
      }
      done += w;
    }
    if (!ok) break;
  }
  ::close(in);
  if (::close(out) != 0) ok = false;
  return ok;
}

// Removes a file; true when it is gone afterwards (also when it was never there).
bool remove_if_present(const fs::path& path) { return ::unlink(path.c_str()) == 0 || errno == ENOENT; }

}  // namespace

fs::path unique_backup_path(const fs::path& folder, std::string_view prefix, std::int64_t seconds) {
  return folder / (std::string(prefix) + "-" + std::to_string(seconds) + "-" + tesmo_core::Uuid::generate_v4().text() +
                   ".sqlite3");
}

bool path_inside(const fs::path& path, const fs::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return p != path.end();
}

std::expected<void, std::string> apply_pending_restore(const fs::path& database_path, Clocks& clocks,
                                                       const RestoreFailpoint& failpoint) {
  auto step = [&](std::string_view name) {
    if (failpoint) failpoint(name);
  };
  const fs::path folder = database_path.parent_path();
  if (folder.empty()) return Fail("restore_directory_missing");
  const fs::path request_path = folder / kPendingRestoreName;
  std::error_code ec;
  if (!fs::is_regular_file(fs::symlink_status(request_path, ec))) return {};

  std::string text;
  {
    std::ifstream in(request_path, std::ios::binary);
    if (!in) return Fail("restore_request_unreadable");
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad()) return Fail("restore_request_unreadable");
    text = buffer.str();
  }
  auto request = parse_request(text);
  if (!request) return Fail(request.error());

  const fs::path backup = fs::canonical(request->backup_path, ec);
  if (ec) return Fail("restore_backup_missing");
  const fs::path backups = fs::canonical(folder / "backups", ec);
  if (ec) return Fail("restore_backup_directory_missing");
  if (!path_inside(backup, backups)) return Fail("restore_backup_outside_managed_directory");

  auto inspected = tesmo_core::store::Store::inspect_backup(backup);
  if (!inspected) return Fail(map_core_err(inspected.error()));
  if (inspected->first != kAppReportZone) return Fail("report_zone_mismatch");
  step("inspected");

  // A fresh safety copy of what is there now, whatever the request says: the program kept running after the
  // restore was scheduled.
  if (fs::is_regular_file(fs::symlink_status(database_path, ec))) {
    auto now = wall_now(clocks);
    if (!now) return Fail(now.error());
    auto zone = tesmo_core::time::ReportZone::find(kAppReportZone);
    if (!zone) return Fail("storage_error");
    const fs::path safety = unique_backup_path(backups, "tesmo-pre-restore", now->seconds());
    auto store = tesmo_core::store::Store::open(database_path, *zone);
    if (!store) return Fail(map_core_err(store.error()));
    if (auto copied = store->backup_to(safety); !copied) return Fail(map_core_err(copied.error()));
  }
  step("safety_copy");

  const fs::path temp = folder / ("tesmo-restore-" + tesmo_core::Uuid::generate_v4().text() + ".tmp");
  auto fail_clean = [&](std::string code) -> std::expected<void, std::string> {
    ::unlink(temp.c_str());
    return Fail(std::move(code));
  };
  // Created owner-only and new from the start, so it is never readable by others.
  if (!copy_new_file(backup, temp)) return fail_clean("restore_copy_failed");
  step("copied");
  if (::chmod(temp.c_str(), 0600) != 0) return fail_clean("restore_permissions_failed");
  int temp_fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (temp_fd < 0) return fail_clean("restore_sync_failed");
  struct FdCloser {
    int fd;
    ~FdCloser() { ::close(fd); }
  } closer{temp_fd};
  if (::fsync(temp_fd) != 0) return fail_clean("restore_sync_failed");
  step("synced");

  // The request is consumed before the database changes: from here on it can never be applied a second time.
  if (::unlink(request_path.c_str()) != 0 && errno != ENOENT) return fail_clean("restore_cleanup_failed");
  if (!fsync_folder(folder)) return fail_clean("restore_cleanup_failed");
  step("request_consumed");

  // Stale journal frames must not be replayed onto the restored file; anything but "missing" stops here.
  for (const char* suffix : {"-wal", "-shm"}) {
    fs::path companion = database_path;
    companion += suffix;
    if (!remove_if_present(companion)) return fail_clean("restore_replace_failed");
  }
  step("journal_removed");
  if (::rename(temp.c_str(), database_path.c_str()) != 0) return fail_clean("restore_replace_failed");
  fsync_folder(folder);
  step("replaced");
  return {};
}

}  // namespace tesmo
