#pragma once
// A file layer under the store's own connection that writes its journal (the WAL) in larger pieces. Private to
// the core.
//
// SQLite appends each page to the journal with two writes of its own, a 24-byte frame header and the page, so a
// commit of a 10 MiB clipboard image makes about 5,100 writes, and the flush at its end then waits for all
// 10 MiB to reach the disk. The layer gathers writes that follow one another into one write of up to
// kGatheredWalBytes, and once a commit has written kWritebackHintBytes to the journal it asks the kernel to start
// writing them to the disk, so that the flush which ends the commit finds most of them there already.
//
// Nothing reaches the disk later than before: gathered bytes are written out before any other operation on the
// journal (a read, a flush, a size, a truncation, a control call, closing it), before a write elsewhere in it, and
// at once after the page of a commit frame, so a commit is wholly in the file when SQLite's commit call goes on to
// flush it or to publish it to other connections, whatever the connection's synchronous setting. The flush
// itself is SQLite's, unchanged. Every other file (the database, its shared memory, other journals) goes straight
// to SQLite's default layer, and the files stay what SQLite's default layer makes them, so other connections
// open them as they always did.

#include <cstddef>

namespace tesmo_core::sqlite {

// Below 128 KiB: SQLite's default layer on Unix cannot write more than that in one call.
inline constexpr std::size_t kGatheredWalBytes = 120 * 1024;
inline constexpr long long kWritebackHintBytes = 1024 * 1024;
// Hints stop once a transaction has handed this much to the writeback: a longer one (a year's purge writes about
// 60 MB) spills pages to the journal and rewrites their frames in place later, and a rewrite of a frame under
// writeback waits for the disk, which made such a transaction slower, not faster.
inline constexpr long long kWritebackHintLimitBytes = 16 * 1024 * 1024;

// The name to open a connection with for gathered journal writes (registered with SQLite on the first call), or
// nullptr when it could not be registered, which means SQLite's default layer.
const char* gathered_wal_vfs();

}  // namespace tesmo_core::sqlite
