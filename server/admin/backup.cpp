/*
 * Runs the backup and restore verbs on a SQLite store and turns the outcome into an exit code.
 * RunBackupVerb checks the words, SqlitePath reduces the store URL to a file path, and Backup or
 * Restore works through short-lived Db connections, testing the backup with Check and moving pages
 * with Copy. Helpers report trouble by throwing Failed, which becomes exit code 1; an unusable URL
 * becomes 2. Order matters: a restore checks the file and locks the target before it copies.
 */
#include "server/admin/backup.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "server/admin/admin_cli.h"
#include "server/core/sqlite_store.h"

namespace dorvik::server::admin {

namespace {

struct Failed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Owns one SQLite connection. It cannot be copied, so the handle is closed once, and failures
// surface as Failed with SQLite's own message.
class Db {
public:
    Db(const std::string& path, int flags) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
            // SQLite can hand back a handle even when opening fails, and a constructor that throws
            // gets no destructor call, so the handle is closed here, after its message was copied.
            sqlite3_close(db_);
            db_ = nullptr;
            throw Failed("cannot open " + path + ": " + message);
        }
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Db() { sqlite3_close(db_); }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;
    sqlite3* get() { return db_; }
    std::string Error() { return sqlite3_errmsg(db_); }
    // The first column of the first row of `sql`, as text.
    std::string Value(const char* sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK) throw Failed(Error());
        std::string value;
        int rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            // The text belongs to the statement and dies with sqlite3_finalize, so it is copied
            // first. SQL NULL gives an empty string, and so does a query without rows.
            value = text ? text : "";
        }
        sqlite3_finalize(s);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw Failed(Error());
        return value;
    }
    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
            std::string text = message ? message : Error();
            sqlite3_free(message);
            throw Failed(text);
        }
    }

private:
    sqlite3* db_ = nullptr;
};

// Copies every page of `from` into `to` in one step: one read snapshot of the source.
void Copy(Db& from, Db& to) {
    sqlite3_backup* backup = sqlite3_backup_init(to.get(), "main", from.get(), "main");
    if (!backup) throw Failed(to.Error());
    int rc;
    // A step of -1 asks for all remaining pages, so success arrives as SQLITE_DONE. Busy or locked
    // is tried again after 50 ms; another error ends the loop and is thrown once
    // sqlite3_backup_finish has released the handle.
    do {
        rc = sqlite3_backup_step(backup, -1);
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(50);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) throw Failed(std::string("copy failed: ") + sqlite3_errstr(rc));
}

void Sync(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Failed("cannot sync " + path);
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    if (!ok) throw Failed("cannot sync " + path);
}

// A backup file fit to restore: whole, of a schema this program knows. Returns its version.
int Check(Db& db, const std::string& path) {
    std::string integrity = db.Value("PRAGMA integrity_check");
    if (integrity != "ok") throw Failed(path + " is damaged: " + integrity);
    if (db.Value("SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'players'") !=
        "1") {
        throw Failed(path + " is not a dorvik-server store");
    }
    int version = std::stoi(db.Value("PRAGMA user_version"));
    if (version > kSqliteSchemaVersion) {
        throw Failed(path + " has schema " + std::to_string(version) +
                     ", newer than this server's " + std::to_string(kSqliteSchemaVersion) +
                     ": restore it with a newer server");
    }
    return version;
}

// Strips an optional "sqlite:" prefix, 7 characters: "sqlite:/srv/a.db" gives "/srv/a.db", and a
// bare path passes unchanged.
std::string SqlitePath(const std::string& db_url) {
    if (db_url.rfind("postgresql:", 0) == 0 || db_url.rfind("postgres:", 0) == 0) {
        throw std::invalid_argument(
            "backup and restore work on SQLite stores; for PostgreSQL use pg_dump -Fc and "
            "pg_restore (see dorvik-server(8))");
    }
    std::string path = db_url.rfind("sqlite:", 0) == 0 ? db_url.substr(7) : db_url;
    if (path.empty()) throw std::invalid_argument("no store path given");
    return path;
}

int Backup(const std::string& path, const std::string& to, std::ostream& out) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::exists(path, ec)) throw Failed("there is no store " + path);
    // Written beside and renamed: a failed backup never leaves half a file under the name.
    std::string temp = to + ".tmp";
    fs::remove(temp, ec);
    int version;
    {
        // The inner scope closes both connections before the file is synced and renamed. Check is
        // given the final name, so its errors name the file the operator asked for.
        Db source(path, SQLITE_OPEN_READONLY);
        Db copy(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        Copy(source, copy);
        // One file, no WAL beside it: the copy is what gets moved and stored.
        copy.Exec("PRAGMA journal_mode=DELETE");
        version = Check(copy, to);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    Sync(temp);
    fs::rename(temp, to, ec);
    if (ec) throw Failed("cannot write " + to + ": " + ec.message());
    // Syncing the directory makes the rename itself durable. Making the path absolute first gives
    // a bare "b.db" a parent directory to open.
    Sync(fs::absolute(to).parent_path().string());
    out << "backup of " << path << " written to " << to << " (" << fs::file_size(to, ec)
        << " bytes, schema " << version << ")\n";
    return 0;
}

int Restore(const std::string& path, const std::string& from, std::ostream& out) {
    int version;
    {
        // Checked before the target is opened, because that open may create the store: a file that
        // fails here leaves the target untouched.
        Db backup(from, SQLITE_OPEN_READONLY);
        version = Check(backup, from);
    }
    Db target(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A server keeps its store open (a shared lock), so the exclusive lock fails while one runs.
    sqlite3_busy_timeout(target.get(), 0);
    target.Exec("PRAGMA locking_mode=EXCLUSIVE");
    try {
        // Takes the exclusive lock once. With locking_mode=EXCLUSIVE the connection keeps it after
        // COMMIT, so it still holds during Copy; the timeout of 0 makes a store in use fail at
        // once.
        target.Exec("BEGIN EXCLUSIVE; COMMIT");
    } catch (const Failed& e) {
        throw Failed("the store " + path + " is in use (stop its servers first): " + e.what());
    }
    Db source(from, SQLITE_OPEN_READONLY);
    Copy(source, target);
    out << "store " << path << " restored from " << from << " (schema " << version
        << "; a server migrates it on start)\n";
    return 0;
}

}  // namespace

bool IsBackupVerb(const std::string& verb) {
    return verb == "backup" || verb == "restore";
}

// Expects at least one word, the verb; a verb other than "backup" is handled as restore.
int RunBackupVerb(const std::string& db_url, const std::vector<std::string>& words,
                  std::ostream& out, std::ostream& err) {
    const std::string& verb = words[0];
    const char* flag = verb == "backup" ? "--to" : "--from";
    if (words.size() != 3 || words[1] != flag || words[2].empty()) {
        err << "dorvik-server admin: usage: " << verb << " " << flag << " FILE\n";
        return 2;
    }
    std::string path;
    try {
        path = SqlitePath(db_url);
    } catch (const std::invalid_argument& e) {
        err << "dorvik-server admin: " << e.what() << "\n";
        return 2;
    }
    try {
        return verb == "backup" ? Backup(path, words[2], out) : Restore(path, words[2], out);
    } catch (const std::exception& e) {
        err << "dorvik-server admin: " << verb << " failed: " << e.what() << "\n";
        return 1;
    }
}

}  // namespace dorvik::server::admin
