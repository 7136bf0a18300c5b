#pragma once
// The SQLite store: one file, WAL journal, synchronous=FULL (a write is on disk before it is
// acknowledged), a small pool of connections so readers do not wait behind the writer, and a
// schema version in PRAGMA user_version migrated step by step on open.
#include <memory>
#include <string>

#include "server/core/store.h"

struct sqlite3;

namespace dorvik::server {

inline constexpr int kSqliteSchemaVersion = 2;

// Brings an open database from its user_version up to `target` (tests build older stores with
// it). Throws StoreError.
void MigrateSqlite(sqlite3* db, int target);

std::unique_ptr<Store> OpenSqliteStore(const std::string& path);

}  // namespace dorvik::server
