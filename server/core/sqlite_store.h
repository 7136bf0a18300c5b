#pragma once
// The SQLite store: one file, WAL journal, writes committed one at a time and made durable by a
// flush of the WAL that many commits share (none is acknowledged before it), a small pool of
// connections so readers do not wait behind the writer, and a schema version in PRAGMA
// user_version migrated step by step on open.
#include <cstdint>
#include <memory>
#include <string>

#include "server/core/store.h"

struct sqlite3;

namespace dorvik::server {

inline constexpr int kSqliteSchemaVersion = 3;

// Brings an open database from its user_version up to `target` (tests build older stores with
// it). Throws StoreError.
void MigrateSqlite(sqlite3* db, int target);

// When the WAL is copied back into the database and when it is started over, in frames of one
// page (4 KB); tests make them small.
struct SqliteTuning {
    int checkpoint_frames = 2000;  // about 8 MB: a copy beside readers and writers
    int restart_frames = 65536;    // about 256 MB: writes held back a moment, the WAL restarted
    // A flush waits up to this long for more commits to share it (0: flushes at once), or until
    // this many are waiting.
    int sync_gather_us = 200;
    std::uint64_t sync_gather_commits = 16;
};

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, SqliteTuning tuning = {});

}  // namespace dorvik::server
