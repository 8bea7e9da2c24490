// The gathering file layer (see gathered_wal.hpp): a VFS over SQLite's default one. Each open file is SQLite's
// default file, kept in the bytes after this layer's own record; only a journal (an SQLITE_OPEN_WAL file) gathers
// its writes, every other file passes each call straight on.

#include "gathered_wal.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tesmo_core::sqlite {

namespace {

sqlite3_vfs* g_inner = nullptr;  // SQLite's default VFS, set once when this one is registered

// A frame of the journal starts with a 24-byte header; its bytes 4 to 7 hold the database's length in pages
// for the frame that commits a transaction and zero for every other frame (SQLite's journal format).
constexpr int kFrameHeaderBytes = 24;

bool is_commit_frame_header(const void* data, int length) {
  if (length != kFrameHeaderBytes) return false;
  const auto* bytes = static_cast<const unsigned char*>(data);
  return (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
}

struct GatheredFile {
  sqlite3_file base;    // first, as SQLite requires: what SQLite holds
  sqlite3_file* inner;  // SQLite's default file, right after this record
  bool journal;
  // The rest only ever changes for a journal.
  unsigned char* pending;  // kGatheredWalBytes while a commit is being written, else null
  sqlite3_int64 pending_offset;
  std::size_t pending_length;
  bool commit_frame_next;   // the last write was a commit frame's header: the write after it ends the commit
  int hint_fd;              // a descriptor of the journal for writeback hints, -1 without
  sqlite3_int64 hint_from;  // written bytes not yet handed to the kernel's writeback: [hint_from, hint_to)
  sqlite3_int64 hint_to;
  sqlite3_int64 hinted;     // bytes handed to the writeback since the journal's last flush
};

constexpr std::size_t kRecordBytes =
    (sizeof(GatheredFile) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

GatheredFile& record(sqlite3_file* file) { return *reinterpret_cast<GatheredFile*>(file); }
sqlite3_file* inner(sqlite3_file* file) { return record(file).inner; }

void hint_writeback(GatheredFile& f, sqlite3_int64 offset, sqlite3_int64 length) {
#if defined(__linux__) && defined(SYNC_FILE_RANGE_WRITE)
  if (f.hint_fd < 0) return;
  if (offset != f.hint_to) f.hint_from = offset;
  f.hint_to = offset + length;
  if (f.hint_to - f.hint_from < kWritebackHintBytes || f.hinted >= kWritebackHintLimitBytes) return;
  // Only asks the kernel to start writing these pages: the commit's own flush still waits for every one of them,
  // so a failure here changes nothing.
  (void)::sync_file_range(f.hint_fd, f.hint_from, f.hint_to - f.hint_from, SYNC_FILE_RANGE_WRITE);
  f.hinted += f.hint_to - f.hint_from;
  f.hint_from = f.hint_to;
#else
  (void)f;
  (void)offset;
  (void)length;
#endif
}

int write_through(GatheredFile& f, const void* data, int length, sqlite3_int64 offset) {
  const int rc = f.inner->pMethods->xWrite(f.inner, data, length, offset);
  if (rc == SQLITE_OK && f.journal) hint_writeback(f, offset, length);
  return rc;
}

// Writes out what is gathered. On failure the gathered bytes are dropped: they belong to the transaction being
// written, which the failure ends.
int write_pending(GatheredFile& f) {
  if (f.pending_length == 0) return SQLITE_OK;
  const auto length = static_cast<int>(f.pending_length);
  f.pending_length = 0;
  return write_through(f, f.pending, length, f.pending_offset);
}

void release_pending(GatheredFile& f) {
  sqlite3_free(f.pending);
  f.pending = nullptr;
  f.pending_length = 0;
}

// ---- the file's methods

int file_close(sqlite3_file* file) {
  GatheredFile& f = record(file);
  const int written = write_pending(f);
  const int closed = f.inner->pMethods->xClose(f.inner);
  release_pending(f);
  if (f.hint_fd >= 0) ::close(f.hint_fd);
  f.hint_fd = -1;
  return written != SQLITE_OK ? written : closed;
}

int file_read(sqlite3_file* file, void* out, int length, sqlite3_int64 offset) {
  if (const int rc = write_pending(record(file)); rc != SQLITE_OK) return rc;
  return inner(file)->pMethods->xRead(inner(file), out, length, offset);
}

int file_write(sqlite3_file* file, const void* data, int length, sqlite3_int64 offset) {
  GatheredFile& f = record(file);
  if (!f.journal) return f.inner->pMethods->xWrite(f.inner, data, length, offset);
  const bool ends_commit = f.commit_frame_next;
  f.commit_frame_next = is_commit_frame_header(data, length);
  const auto size = static_cast<std::size_t>(length);
  const bool follows = f.pending_length > 0 &&
                       offset == f.pending_offset + static_cast<sqlite3_int64>(f.pending_length) &&
                       f.pending_length + size <= kGatheredWalBytes;
  if (!follows) {
    if (const int rc = write_pending(f); rc != SQLITE_OK) return rc;
    if (size > kGatheredWalBytes) return write_through(f, data, length, offset);
    if (f.pending == nullptr) {
      f.pending = static_cast<unsigned char*>(sqlite3_malloc64(kGatheredWalBytes));
      if (f.pending == nullptr) return write_through(f, data, length, offset);
    }
    f.pending_offset = offset;
  }
  std::memcpy(f.pending + f.pending_length, data, size);
  f.pending_length += size;
  // A commit is in the file before SQLite's commit call goes on, with or without a flush after it; the next
  // transaction has its own allowance of hints.
  if (ends_commit) {
    f.hinted = 0;
    return write_pending(f);
  }
  return SQLITE_OK;
}

int file_truncate(sqlite3_file* file, sqlite3_int64 size) {
  if (const int rc = write_pending(record(file)); rc != SQLITE_OK) return rc;
  return inner(file)->pMethods->xTruncate(inner(file), size);
}

int file_sync(sqlite3_file* file, int flags) {
  GatheredFile& f = record(file);
  if (const int rc = write_pending(f); rc != SQLITE_OK) return rc;
  const int rc = f.inner->pMethods->xSync(f.inner, flags);
  // Between commits nothing is gathered, so nothing is held either.
  release_pending(f);
  f.hint_from = f.hint_to = 0;
  f.hinted = 0;
  return rc;
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  if (const int rc = write_pending(record(file)); rc != SQLITE_OK) return rc;
  return inner(file)->pMethods->xFileSize(inner(file), size);
}

int file_lock(sqlite3_file* file, int level) { return inner(file)->pMethods->xLock(inner(file), level); }
int file_unlock(sqlite3_file* file, int level) { return inner(file)->pMethods->xUnlock(inner(file), level); }
int file_check_reserved_lock(sqlite3_file* file, int* out) {
  return inner(file)->pMethods->xCheckReservedLock(inner(file), out);
}

int file_control(sqlite3_file* file, int op, void* arg) {
  if (const int rc = write_pending(record(file)); rc != SQLITE_OK) return rc;
  return inner(file)->pMethods->xFileControl(inner(file), op, arg);
}

int file_sector_size(sqlite3_file* file) { return inner(file)->pMethods->xSectorSize(inner(file)); }
int file_device_characteristics(sqlite3_file* file) {
  return inner(file)->pMethods->xDeviceCharacteristics(inner(file));
}

int file_shm_map(sqlite3_file* file, int region, int size, int extend, void volatile** out) {
  return inner(file)->pMethods->xShmMap(inner(file), region, size, extend, out);
}
int file_shm_lock(sqlite3_file* file, int offset, int n, int flags) {
  return inner(file)->pMethods->xShmLock(inner(file), offset, n, flags);
}
void file_shm_barrier(sqlite3_file* file) { inner(file)->pMethods->xShmBarrier(inner(file)); }
int file_shm_unmap(sqlite3_file* file, int delete_flag) {
  return inner(file)->pMethods->xShmUnmap(inner(file), delete_flag);
}
int file_fetch(sqlite3_file* file, sqlite3_int64 offset, int length, void** out) {
  return inner(file)->pMethods->xFetch(inner(file), offset, length, out);
}
int file_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* page) {
  return inner(file)->pMethods->xUnfetch(inner(file), offset, page);
}

// The methods of the version the default file has, so that SQLite asks for nothing the default file lacks.
constexpr sqlite3_io_methods methods_of_version(int version) {
  sqlite3_io_methods methods{};
  methods.iVersion = version;
  methods.xClose = file_close;
  methods.xRead = file_read;
  methods.xWrite = file_write;
  methods.xTruncate = file_truncate;
  methods.xSync = file_sync;
  methods.xFileSize = file_size;
  methods.xLock = file_lock;
  methods.xUnlock = file_unlock;
  methods.xCheckReservedLock = file_check_reserved_lock;
  methods.xFileControl = file_control;
  methods.xSectorSize = file_sector_size;
  methods.xDeviceCharacteristics = file_device_characteristics;
  if (version >= 2) {
    methods.xShmMap = file_shm_map;
    methods.xShmLock = file_shm_lock;
    methods.xShmBarrier = file_shm_barrier;
    methods.xShmUnmap = file_shm_unmap;
  }
  if (version >= 3) {
    methods.xFetch = file_fetch;
    methods.xUnfetch = file_unfetch;
  }
  return methods;
}

constexpr sqlite3_io_methods kMethodsV1 = methods_of_version(1);
constexpr sqlite3_io_methods kMethodsV2 = methods_of_version(2);
constexpr sqlite3_io_methods kMethodsV3 = methods_of_version(3);

// ---- the VFS's methods: opening is this layer's, the rest is the default VFS's

int vfs_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
  auto* f = reinterpret_cast<GatheredFile*>(file);
  std::memset(f, 0, kRecordBytes);
  f->inner = reinterpret_cast<sqlite3_file*>(reinterpret_cast<unsigned char*>(file) + kRecordBytes);
  std::memset(f->inner, 0, static_cast<std::size_t>(g_inner->szOsFile));
  f->hint_fd = -1;
  const int rc = g_inner->xOpen(g_inner, name, f->inner, flags, out_flags);
  if (rc != SQLITE_OK) {
    // A default file that opened halfway is closed here; SQLite sees no file at all.
    if (f->inner->pMethods != nullptr) f->inner->pMethods->xClose(f->inner);
    file->pMethods = nullptr;
    return rc;
  }
  f->journal = (flags & SQLITE_OPEN_WAL) != 0;
  // A second descriptor only asks for writeback: a journal holds none of SQLite's locks, which closing a
  // descriptor of a file could drop. Without it there are simply no hints.
  if (f->journal && name != nullptr) f->hint_fd = ::open(name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  const int version = f->inner->pMethods->iVersion;
  file->pMethods = version >= 3 ? &kMethodsV3 : version == 2 ? &kMethodsV2 : &kMethodsV1;
  return SQLITE_OK;
}

int vfs_delete(sqlite3_vfs*, const char* name, int sync_dir) { return g_inner->xDelete(g_inner, name, sync_dir); }
int vfs_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return g_inner->xAccess(g_inner, name, flags, out);
}
int vfs_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return g_inner->xFullPathname(g_inner, name, size, out);
}
void* vfs_dl_open(sqlite3_vfs*, const char* name) { return g_inner->xDlOpen(g_inner, name); }
void vfs_dl_error(sqlite3_vfs*, int size, char* out) { g_inner->xDlError(g_inner, size, out); }
void (*vfs_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return g_inner->xDlSym(g_inner, handle, symbol);
}
void vfs_dl_close(sqlite3_vfs*, void* handle) { g_inner->xDlClose(g_inner, handle); }
int vfs_randomness(sqlite3_vfs*, int size, char* out) { return g_inner->xRandomness(g_inner, size, out); }
int vfs_sleep(sqlite3_vfs*, int microseconds) { return g_inner->xSleep(g_inner, microseconds); }
int vfs_current_time(sqlite3_vfs*, double* out) { return g_inner->xCurrentTime(g_inner, out); }
int vfs_get_last_error(sqlite3_vfs*, int size, char* out) { return g_inner->xGetLastError(g_inner, size, out); }
int vfs_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
  if (g_inner->iVersion >= 2 && g_inner->xCurrentTimeInt64 != nullptr) return g_inner->xCurrentTimeInt64(g_inner, out);
  double days = 0;
  const int rc = g_inner->xCurrentTime(g_inner, &days);
  *out = static_cast<sqlite3_int64>(days * 86400000.0);
  return rc;
}

const char* register_gathered_wal() {
  sqlite3_vfs* inner_vfs = sqlite3_vfs_find(nullptr);
  if (inner_vfs == nullptr || inner_vfs->xOpen == nullptr) return nullptr;
  g_inner = inner_vfs;
  static sqlite3_vfs vfs{};
  vfs.iVersion = 2;
  vfs.szOsFile = static_cast<int>(kRecordBytes) + inner_vfs->szOsFile;
  vfs.mxPathname = inner_vfs->mxPathname;
  vfs.zName = "tesmo-gathered-wal";
  vfs.xOpen = vfs_open;
  vfs.xDelete = vfs_delete;
  vfs.xAccess = vfs_access;
  vfs.xFullPathname = vfs_full_pathname;
  vfs.xDlOpen = vfs_dl_open;
  vfs.xDlError = vfs_dl_error;
  vfs.xDlSym = vfs_dl_sym;
  vfs.xDlClose = vfs_dl_close;
  vfs.xRandomness = vfs_randomness;
  vfs.xSleep = vfs_sleep;
  vfs.xCurrentTime = vfs_current_time;
  vfs.xGetLastError = vfs_get_last_error;
  vfs.xCurrentTimeInt64 = vfs_current_time_int64;
  if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return nullptr;
  return vfs.zName;
}

}  // namespace

const char* gathered_wal_vfs() {
  static const char* const name = register_gathered_wal();
  return name;
}

}  // namespace tesmo_core::sqlite
