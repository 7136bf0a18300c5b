#include "server/core/sqlite_sql.h"

namespace dorvik::server::sqlite {

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw StoreError(what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

void Exec(sqlite3* db, const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        throw StoreError("store: " + message);
    }
}

int UserVersion(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr) != SQLITE_OK)
        Fail(db, "store: cannot read the schema version");
    int version = 0;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) Fail(db, "store: cannot read the schema version");
    return version;
}

int Simple(Conn& c, const char* sql) {
    auto it = c.cache.find(sql);
    if (it == c.cache.end()) {
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(c.db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK) return rc;
        it = c.cache.emplace(sql, st).first;
    }
    int rc = sqlite3_step(it->second);
    sqlite3_reset(it->second);
    return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

void SimpleOrThrow(Conn& c, const char* sql) {
    if (Simple(c, sql) != SQLITE_OK) Fail(c.db, "store");
}

std::unique_ptr<Conn> ConnectSqlite(const std::string& path) {
    auto c = std::make_unique<Conn>();
    int rc =
        sqlite3_open_v2(path.c_str(), &c->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) Fail(c->db, "cannot open the store " + path);
    sqlite3_busy_timeout(c->db, 5000);
    sqlite3_extended_result_codes(c->db, 1);
    try {
        Exec(c->db, "PRAGMA journal_mode=WAL");
        // NORMAL syncs around checkpoints only; the commits themselves are made durable by the
        // syncer's flush of the WAL before any write is acknowledged.
        Exec(c->db, "PRAGMA synchronous=NORMAL");
        // Another connection's commit empties this cache at the next read, and emptying walks
        // the whole cache: a small one costs little to empty and holds what one query needs.
        // The writer, whose cache survives, takes a large one.
        Exec(c->db, "PRAGMA cache_size=-256");
    } catch (const StoreError& e) {
        throw StoreError("the store " + path + " is not a readable database (" + e.what() + ")");
    }
    return c;
}

}  // namespace dorvik::server::sqlite
