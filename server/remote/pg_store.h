#pragma once
// The PostgreSQL store, for several servers on one database: a pool of connections per process,
// every value a bound parameter, the schema versioned and migrated on open under an advisory
// lock (servers starting together migrate once), races decided by the database (unique
// indexes, INSERT ... ON CONFLICT, row locks) and the order of reached values from a sequence.
#include <memory>
#include <string>

#include "server/core/store.h"

namespace dorvik::server {

inline constexpr int kPgSchemaVersion = 4;

// `url`: "postgresql://USER@HOST:PORT/DB" (anything libpq accepts). Throws StoreError.
std::unique_ptr<Store> OpenPgStore(const std::string& url);

}  // namespace dorvik::server
