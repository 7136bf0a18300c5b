#pragma once
// The SQLite store's plumbing: a connection with its cache of prepared statements, a statement
// with bound parameters, and opening a connection with the store's settings. Every failure is a
// StoreError carrying SQLite's own message.
#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "server/core/store.h"

namespace dorvik::server::sqlite {

[[noreturn]] void Fail(sqlite3* db, const std::string& what);
void Exec(sqlite3* db, const char* sql);
int UserVersion(sqlite3* db);

struct Conn {
    sqlite3* db = nullptr;
    std::unordered_map<const char*, sqlite3_stmt*> cache;
    ~Conn() {
        for (auto& [sql, st] : cache) sqlite3_finalize(st);
        sqlite3_close_v2(db);
    }
};

// A cached prepared statement, reset and cleared when it goes out of scope.
class Stmt {
public:
    Stmt(Conn& c, const char* sql) : db_(c.db) {
        auto it = c.cache.find(sql);
        if (it == c.cache.end()) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
                SQLITE_OK)
                Fail(db_, "store: prepare");
            it = c.cache.emplace(sql, st).first;
        }
        st_ = it->second;
    }
    ~Stmt() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Bind(int i, const std::string& v) {
        Check(sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& BindBlob(int i, const std::string& v) {
        Check(sqlite3_bind_blob(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Stmt& Bind(int i, int64_t v) {
        Check(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    // True while there is a row.
    bool Step() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        Fail(db_, "store");
    }
    // Runs a statement that is expected to finish; returns false on a constraint violation.
    bool Run() {
        int rc = sqlite3_step(st_);
        if (rc == SQLITE_DONE || rc == SQLITE_ROW) return true;
        if ((rc & 0xff) == SQLITE_CONSTRAINT) return false;
        Fail(db_, "store");
    }
    int64_t Int(int col) { return sqlite3_column_int64(st_, col); }
    std::string Text(int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, col));
        int n = sqlite3_column_bytes(st_, col);
        return p ? std::string(p, static_cast<size_t>(n)) : std::string();
    }
    bool IsNull(int col) { return sqlite3_column_type(st_, col) == SQLITE_NULL; }
    // Ready for the next set of parameters.
    void Reset() { sqlite3_reset(st_); }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(db_, "store: bind");
    }
    sqlite3* db_;
    sqlite3_stmt* st_;
};

// Runs a statement without parameters or rows (BEGIN, COMMIT, SAVEPOINT ...) from the
// connection's cache, so the hot transaction steps are not parsed again each time.
int Simple(Conn& c, const char* sql);
void SimpleOrThrow(Conn& c, const char* sql);

// A connection to the store at `path` in WAL mode, with a small page cache (see ConnectSqlite's
// definition for why).
std::unique_ptr<Conn> ConnectSqlite(const std::string& path);

}  // namespace dorvik::server::sqlite
