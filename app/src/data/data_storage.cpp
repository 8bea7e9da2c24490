#include "data/data_storage.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "data/shell_status.hpp"
#include "json/text.hpp"
#include "tesmo_core/store.hpp"

namespace tesmo {

namespace fs = std::filesystem;

void to_json(nlohmann::ordered_json& out, const DataStorageDto& storage) {
  out = nlohmann::ordered_json::object();
  out["dbPath"] = storage.db_path;
  out["dataDir"] = storage.data_dir;
  out["backupsDir"] = storage.backups_dir;
  out["dbSizeBytes"] = storage.db_size_bytes;
  out["backups"] = storage.backups;
}

fs::path data_directory(const fs::path& db_path) {
  fs::path parent = db_path.parent_path();
  return parent.empty() ? fs::path(".") : parent;
}

fs::path backup_directory(const AppCore& core) {
  return data_directory(core.db_path) / std::string(kBackupsFolderName);
}

std::expected<void, std::string> ensure_private_directory(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec || ::chmod(folder.c_str(), 0700) != 0) return std::unexpected(std::string("backup_directory_failed"));
  return {};
}

bool is_valid_backup_name(std::string_view name) {
  static constexpr std::string_view kSuffix = ".sqlite3";
  if (name.size() < kSuffix.size() || !name.ends_with(kSuffix)) return false;
  if (name.find('/') != std::string_view::npos || name.find('\0') != std::string_view::npos) return false;
  return lossy_utf8(name) == name;
}

namespace {

// What identifies the content of a file for a repeated inspection: a backup is written once and never changed
// in place, so an entry whose target and journal companion look the same as last time has the same verdict.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t mtime_sec = 0, mtime_nsec = 0, ctime_sec = 0, ctime_nsec = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identity_of(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev,          st.st_ino,          st.st_size,          st.st_mtim.tv_sec,
                      st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
}

struct Verdict {
  FileIdentity file;
  std::optional<FileIdentity> journal;
  std::optional<std::int64_t> schema_version;  // absent: not a valid backup
};

// A verdict that depends on the moment (busy, out of memory, an I/O error, a file that could not be opened) is
// not kept: the next listing asks again.
bool is_lasting(const tesmo_core::Error& error) {
  if (error.kind() != tesmo_core::Error::Sqlite) return true;
  switch (error.database().code & 0xff) {
    case 5:   // busy
    case 6:   // locked
    case 7:   // out of memory
    case 9:   // interrupted
    case 10:  // I/O error
    case 14:  // cannot open
      return false;
    default:
      return true;
  }
}

// Verdicts of earlier listings by entry path. Its lock is never held around an inspection or the AppCore lock,
// so it may be taken with or without the AppCore lock.
class InspectionCache {
 public:
  std::optional<std::int64_t> schema_version(const fs::path& path) {
    const auto file = identity_of(path);
    fs::path journal_path = path;
    journal_path += "-wal";
    const auto journal = identity_of(journal_path);
    if (file) {
      std::lock_guard lock(mutex_);
      auto found = verdicts_.find(path.native());
      if (found != verdicts_.end() && found->second.file == *file && found->second.journal == journal) {
        return found->second.schema_version;
      }
    }
    auto inspected = tesmo_core::store::Store::inspect_backup(path);
    std::optional<std::int64_t> version;
    if (inspected) version = inspected->second;
    if (file && (inspected || is_lasting(inspected.error()))) {
      std::lock_guard lock(mutex_);
      verdicts_[path.native()] = Verdict{*file, journal, version};
    }
    return version;
  }

  // Forgets every entry of the folder that the last listing did not see.
  void keep_only(const fs::path& folder, const std::vector<std::string>& seen) {
    std::lock_guard lock(mutex_);
    const std::string prefix = (folder / "").native();
    std::erase_if(verdicts_, [&](const auto& entry) {
      return entry.first.starts_with(prefix) && std::find(seen.begin(), seen.end(), entry.first) == seen.end();
    });
  }

 private:
  std::mutex mutex_;
  std::unordered_map<std::string, Verdict> verdicts_;
};

InspectionCache& inspection_cache() {
  static InspectionCache cache;
  return cache;
}

// "x.sqlite3" and "a.b.sqlite3" have the extension; ".sqlite3" alone is a name without one.
bool has_backup_extension(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot > 0 && name.substr(dot + 1) == "sqlite3";
}

}  // namespace

void inspect_backups_ahead(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!has_backup_extension(name)) continue;
    const fs::path path = folder / std::string(name);
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) continue;
    (void)inspection_cache().schema_version(path);
  }
  ::closedir(dir);
}

std::vector<DataBackupDto> list_backups(const fs::path& folder) {
  std::vector<DataBackupDto> backups;
  std::vector<std::string> seen;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return backups;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!has_backup_extension(name)) continue;
    const fs::path path = folder / std::string(name);
    struct stat st {};
    // The entry itself: a link is listed with its own size and time (its target decides validity).
    if (::lstat(path.c_str(), &st) != 0) continue;
    DataBackupDto dto;
    dto.name = lossy_utf8(name) == name ? std::string(name) : std::string();
    dto.path = lossy_utf8(path.native());
    dto.size_bytes = static_cast<std::uint64_t>(st.st_size);
    dto.created_at = st.st_mtim.tv_sec > 0 ? static_cast<std::int64_t>(st.st_mtim.tv_sec) : 0;
    dto.schema_version = inspection_cache().schema_version(path);
    dto.valid = dto.schema_version.has_value();
    backups.push_back(std::move(dto));
    seen.push_back(path.native());
  }
  ::closedir(dir);
  inspection_cache().keep_only(folder, seen);
  std::stable_sort(backups.begin(), backups.end(),
                   [](const DataBackupDto& a, const DataBackupDto& b) { return a.created_at > b.created_at; });
  return backups;
}

DataStorageDto data_storage_dto(const AppCore& core) {
  DataStorageDto dto;
  const fs::path backups = backup_directory(core);
  dto.db_path = lossy_utf8(core.db_path.native());
  dto.data_dir = lossy_utf8(data_directory(core.db_path).native());
  dto.backups_dir = lossy_utf8(backups.native());
  dto.db_size_bytes = db_total_size_bytes(core.db_path);
  dto.backups = list_backups(backups);
  return dto;
}

}  // namespace tesmo
