// SQLite store: the domain SQL and the schema. Its parts are units of their own: connections
// and statements (sqlite_sql.h), the writer and the readers' pool (sqlite_pool.h), the shared
// WAL flush (sqlite_syncer.h) and the checkpoints (sqlite_checkpointer.h). Statements are
// prepared once per connection and every value is a bound parameter; reads see a consistent
// snapshot under WAL.
#include "server/core/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>
#include <type_traits>
#include <unordered_map>

#include "server/core/backends.h"
#include "server/core/sqlite_checkpointer.h"
#include "server/core/sqlite_pool.h"
#include "server/core/sqlite_sql.h"
#include "server/core/sqlite_syncer.h"

namespace dorvik::server {
namespace {

using namespace sqlite;
using nlohmann::json;

// Each step brings the schema from version i to i + 1. Never edit a released step: add one.
const char* const kMigrations[] = {
    // 1: accounts, tickets, user data, statistics, title data, news, coupons, friends.
    R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE players(
  id TEXT PRIMARY KEY,
  created INTEGER NOT NULL,
  first_login INTEGER NOT NULL DEFAULT 0,
  last_login INTEGER NOT NULL DEFAULT 0,
  display_name TEXT UNIQUE,
  data_version INTEGER NOT NULL DEFAULT 0);
CREATE TABLE identities(
  kind TEXT NOT NULL, ident TEXT NOT NULL, player_id TEXT NOT NULL,
  PRIMARY KEY(kind, ident)) WITHOUT ROWID;
CREATE INDEX identities_player ON identities(player_id);
CREATE TABLE tickets(hash BLOB PRIMARY KEY, player_id TEXT NOT NULL, expires INTEGER NOT NULL)
  WITHOUT ROWID;
CREATE INDEX tickets_player ON tickets(player_id);
CREATE TABLE user_data(
  player_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  permission INTEGER NOT NULL, updated INTEGER NOT NULL,
  PRIMARY KEY(player_id, key)) WITHOUT ROWID;
CREATE TABLE statistics(
  player_id TEXT NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL, updated INTEGER NOT NULL,
  PRIMARY KEY(player_id, name)) WITHOUT ROWID;
CREATE TABLE title_data(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE news(id INTEGER PRIMARY KEY AUTOINCREMENT, timestamp INTEGER NOT NULL,
  title TEXT NOT NULL, body TEXT NOT NULL);
CREATE TABLE coupons(code TEXT PRIMARY KEY, items TEXT NOT NULL);
CREATE TABLE redemptions(code TEXT NOT NULL, player_id TEXT NOT NULL, at INTEGER NOT NULL,
  PRIMARY KEY(code, player_id)) WITHOUT ROWID;
CREATE TABLE friends(player_id TEXT NOT NULL, friend_id TEXT NOT NULL,
  tags TEXT NOT NULL DEFAULT '[]', created INTEGER NOT NULL,
  PRIMARY KEY(player_id, friend_id)) WITHOUT ROWID;
)sql",
    // 2: the order in which equal values were reached, an index for rank order, title events
    // and stored content. Rows from before keep their update time as their order.
    R"sql(
ALTER TABLE statistics ADD COLUMN seq INTEGER NOT NULL DEFAULT 0;
UPDATE statistics SET seq = updated;
CREATE INDEX statistics_rank ON statistics(name, value DESC, seq);
CREATE TABLE events(id TEXT PRIMARY KEY, player_id TEXT NOT NULL, name TEXT NOT NULL,
  body TEXT NOT NULL, at INTEGER NOT NULL);
CREATE TABLE content(key TEXT PRIMARY KEY, data BLOB NOT NULL, content_type TEXT NOT NULL);
INSERT INTO meta(key, value) SELECT 'stat_seq', COALESCE(MAX(seq), 0) FROM statistics;
)sql",
    // 3: read-only player data, which only the service writes (its functions, the operator).
    R"sql(
CREATE TABLE read_only_data(
  player_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  permission INTEGER NOT NULL, updated INTEGER NOT NULL,
  PRIMARY KEY(player_id, key)) WITHOUT ROWID;
)sql",
};
// Ties the table to the constant in the header: a step added without raising kSqliteSchemaVersion,
// or the other way round, stops the build. MigrateSqlite relies on this when it indexes the table
// by version.
static_assert(std::size(kMigrations) == kSqliteSchemaVersion);

// Lenient by design of the call: parsing without exceptions yields a discarded value for bad JSON,
// which is not an array, so the result is an empty list. Elements that are not strings are
// skipped: ["a",1,"b"] gives a and b, and {"a":1} gives nothing.
std::vector<std::string> ParseList(const std::string& text) {
    std::vector<std::string> out;
    json j = json::parse(text, nullptr, false);
    if (j.is_array())
        for (auto& v : j)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// The inverse of ParseList, and also the way a list of keys is handed to json_each as one bound
// parameter. dump() throws on a string that is not valid UTF-8, so inside a write such a list
// rolls the transaction back.
std::string ListText(const std::vector<std::string>& list) {
    return json(list).dump();
}

// The statements of one kind of player data (user data, read-only data): the same rows in
// tables of their own. Statements are cached by their text's address, so each is a literal.
struct DataSql {
    // Takes the player as ?1. Its columns must stay in the order key, value, permission, updated,
    // and the same order as in `some`, because ReadData reads both by position.
    const char* all;
    // Takes the player as ?1 and a JSON array of keys as ?2. The join gives one row per matching
    // array element, so a key listed twice would come back twice; ReadData removes duplicates
    // first.
    const char* some;
    // Parameters are player, key, value, permission and update time. A key that exists already has
    // its value, permission and time all replaced.
    const char* upsert;
    const char* remove;
};
// Both constants live as long as the program, so the addresses that serve as cache keys stay valid
// for each connection's whole life. Building such a text at run time would break the cache.
constexpr DataSql kUserDataSql = {
    "SELECT key, value, permission, updated FROM user_data WHERE player_id = ?1 ORDER BY key",
    "SELECT d.key, d.value, d.permission, d.updated FROM json_each(?2) j JOIN user_data d ON "
    "d.player_id = ?1 AND d.key = j.value ORDER BY d.key",
    "INSERT INTO user_data(player_id, key, value, permission, updated) VALUES(?1, ?2, ?3, ?4, "
    "?5) ON CONFLICT(player_id, key) DO UPDATE SET value = excluded.value, permission = "
    "excluded.permission, updated = excluded.updated",
    "DELETE FROM user_data WHERE player_id = ?1 AND key = ?2",
};
// Must match kUserDataSql in parameters and column order, since ReadData and WriteData use either
// one without knowing which table is behind it.
constexpr DataSql kReadOnlySql = {
    "SELECT key, value, permission, updated FROM read_only_data WHERE player_id = ?1 ORDER BY "
    "key",
    "SELECT d.key, d.value, d.permission, d.updated FROM json_each(?2) j JOIN read_only_data d "
    "ON d.player_id = ?1 AND d.key = j.value ORDER BY d.key",
    "INSERT INTO read_only_data(player_id, key, value, permission, updated) VALUES(?1, ?2, ?3, "
    "?4, ?5) ON CONFLICT(player_id, key) DO UPDATE SET value = excluded.value, permission = "
    "excluded.permission, updated = excluded.updated",
    "DELETE FROM read_only_data WHERE player_id = ?1 AND key = ?2",
};

class SqliteStore final : public Store {
public:
    // Each part in turn: the writer (with the schema brought up to date), the readers' pool,
    // the sync thread, the checkpointer, and last the hook that feeds the checkpointer.
    SqliteStore(std::string path, SqliteTuning tuning) : path_(std::move(path)) {
        // The writer is connected and migrated before the pool exists, so a reader opened later
        // already finds the current tables.
        auto writer = ConnectSqlite(path_);
        Prepare(writer->db);
        // The one cache that stays warm (see sqlite_pool.h), sized for a large store's inner
        // pages (its leaves are read at random, so no cache short of the whole file keeps
        // them). Not larger: a write that rebalances a B-tree page (a 2 KB record's update does)
        // makes its commit walk the whole cache's hash table (32,768 buckets for 128 MB).
        Exec(writer->db, "PRAGMA cache_size=-8192");
        // Kept because `writer` is moved into the pool on the next line. The handle itself does
        // not change with the move, and the syncer and the commit hook both need it.
        sqlite3* db = writer->db;
        pool_ = std::make_unique<Pool>(std::move(writer), [this] { return ConnectSqlite(path_); });
        // The failure callback goes through the pool for the writer's lock, so the pool has to
        // exist before the syncer and outlive it.
        syncer_ = std::make_unique<Syncer>(
            Syncer::WalFlush(db), [this] { SyncFailed(); },
            SyncGather{std::chrono::microseconds(tuning.sync_gather_us),
                       tuning.sync_gather_commits});
        checkpointer_ = std::make_unique<Checkpointer>(
            tuning, [this] { return ConnectSqlite(path_); },
            [this] { return pool_->LockWriter(); });
        // SQLite keeps one WAL hook per connection, and its built-in automatic checkpoint uses the
        // same slot, so installing this one replaces it. The raw pointer must stay valid for as
        // long as the writer can commit.
        sqlite3_wal_hook(db, &Checkpointer::OnCommit, checkpointer_.get());
    }
    // The other way round: no commit is made once the syncer has flushed the last ones.
    ~SqliteStore() override {
        // The pool goes last because the callbacks of the syncer and the checkpointer take the
        // writer's lock through it, and because it owns the connection behind the handle they were
        // given.
        syncer_.reset();
        checkpointer_.reset();
        pool_.reset();
    }

    int SchemaVersion() override {
        auto c = Take();
        return UserVersion(c->db);
    }
    // Goes through the same path as a real read, taking a connection and preparing and stepping a
    // statement, but touches no table. A StoreError becomes false; another kind of exception still
    // reaches the caller.
    bool Ping() override {
        try {
            auto c = Take();
            Stmt s(*c, "SELECT 1");
            return s.Step();
        } catch (const StoreError&) {
            return false;
        }
    }

    // Look-up, account creation, login times and ticket all happen in one write transaction, so
    // two first logins with the same identity cannot both create a player: the second runs after
    // the first has committed and finds its row. A throw from any step undoes them all.
    LoginResult LoginWith(const std::string& kind, const std::string& ident, bool create,
                          const std::string& new_player_id, const std::string& ticket_hash,
                          int64_t ticket_expires, int64_t now) override {
        return Write([&](Conn* c) -> LoginResult {
            LoginResult r;
            {
                Stmt s(*c, "SELECT player_id FROM identities WHERE kind = ?1 AND ident = ?2");
                s.Bind(1, kind).Bind(2, ident);
                if (s.Step()) r.player_id = s.Text(0);
            }
            // An empty id stands for "no such identity". Without `create` the result goes back as
            // it was constructed, with no ticket stored and nothing written.
            if (r.player_id.empty()) {
                if (!create) return r;
                Stmt p(*c, "INSERT INTO players(id, created) VALUES(?1, ?2)");
                p.Bind(1, new_player_id).Bind(2, now);
                // Run() reports a constraint violation as false instead of throwing. Here the id
                // is already in use, and throwing makes Commit roll back, so the identity is not
                // attached to somebody else's account.
                if (!p.Run()) throw StoreError("store: player id collision");
                Stmt i(*c, "INSERT INTO identities(kind, ident, player_id) VALUES(?1, ?2, ?3)");
                i.Bind(1, kind).Bind(2, ident).Bind(3, new_player_id);
                i.Run();
                r.player_id = new_player_id;
                r.newly_created = true;
            } else {
                // Read before the update below overwrites last_login; afterwards the previous time
                // would be lost.
                Stmt s(*c, "SELECT last_login FROM players WHERE id = ?1");
                s.Bind(1, r.player_id);
                if (s.Step()) r.previous_login = s.Int(0);
            }
            {
                // first_login is 0 until the first login and is then set once. With now = 500, a
                // row holding 0 and 0 becomes 500 and 500; a login at 900 changes only last_login.
                Stmt u(*c,
                       "UPDATE players SET last_login = ?2, first_login = CASE first_login WHEN 0 "
                       "THEN ?2 ELSE first_login END WHERE id = ?1");
                u.Bind(1, r.player_id).Bind(2, now);
                u.Run();
            }
            {
                // Old tickets of this player go with each login, so the table stays bounded.
                Stmt d(*c,
                       "DELETE FROM tickets WHERE player_id = ?1 AND (expires <= ?2 OR hash NOT "
                       "IN (SELECT hash FROM tickets WHERE player_id = ?1 AND expires > ?2 "
                       "ORDER BY expires DESC LIMIT ?3)) RETURNING hash");
                // Keeps one ticket fewer than the limit to leave room for the one inserted next.
                // Were the limit 5, the 4 unexpired tickets with the latest expiry would stay and
                // the new one would make 5. The hashes removed are handed to the caller in
                // dropped_tickets.
                d.Bind(1, r.player_id).Bind(2, now).Bind(3, int64_t{kTicketsPerPlayer - 1});
                while (d.Step()) r.dropped_tickets.push_back(d.Text(0));
                Stmt t(*c, "INSERT INTO tickets(hash, player_id, expires) VALUES(?1, ?2, ?3)");
                // Bound as a blob, as FindTicket binds it: SQLite does not treat a text and a blob
                // with the same bytes as equal, so the two places must agree.
                t.BindBlob(1, ticket_hash).Bind(2, r.player_id).Bind(3, ticket_expires);
                if (!t.Run()) throw StoreError("store: ticket collision");
            }
            r.kind = LoginResult::Kind::LoggedIn;
            return r;
        });
    }

    // Returns the row whether or not it has expired. Expired tickets stay in the table until the
    // player's next login removes them, so the caller has to compare `expires` with the time
    // itself.
    std::optional<TicketRow> FindTicket(const std::string& hash) override {
        auto c = Take();
        Stmt s(*c, "SELECT player_id, expires FROM tickets WHERE hash = ?1");
        s.BindBlob(1, hash);
        if (!s.Step()) return std::nullopt;
        return TicketRow{s.Text(0), s.Int(1)};
    }

    std::optional<AccountRow> GetAccount(const std::string& id) override {
        auto c = Take();
        Stmt s(*c,
               "SELECT created, first_login, last_login, display_name FROM players WHERE id = ?1");
        s.Bind(1, id);
        if (!s.Step()) return std::nullopt;
        // display_name is NULL until one is set, and is given to the caller as an empty string.
        return AccountRow{id, s.Int(0), s.Int(1), s.Int(2), s.IsNull(3) ? "" : s.Text(3)};
    }

    // The kind can serve as the map's key because LinkIdentity replaces a player's earlier
    // identity of the same kind, leaving at most one of each.
    std::map<std::string, std::string> Identities(const std::string& id) override {
        auto c = Take();
        Stmt s(*c, "SELECT kind, ident FROM identities WHERE player_id = ?1");
        s.Bind(1, id);
        std::map<std::string, std::string> out;
        while (s.Step()) out[s.Text(0)] = s.Text(1);
        return out;
    }

    // The owner is looked up inside the write transaction, so it cannot change between the check
    // and the insert. Ownership by another player is refused unless `force` is set, in which case
    // the identity moves and that player loses it.
    LinkResult LinkIdentity(const std::string& id, const std::string& kind,
                            const std::string& ident, bool force) override {
        return Write([&](Conn* c) -> LinkResult {
            std::string owner;
            {
                Stmt s(*c, "SELECT player_id FROM identities WHERE kind = ?1 AND ident = ?2");
                s.Bind(1, kind).Bind(2, ident);
                if (s.Step()) owner = s.Text(0);
            }
            // Linking an identity the player already has succeeds without touching the table.
            if (owner == id) return LinkResult::Ok;
            if (!owner.empty() && !force) return LinkResult::ClaimedByOther;
            {
                // One identity of a kind per player: the new one replaces the player's old one.
                Stmt d(*c,
                       "DELETE FROM identities WHERE (kind = ?1 AND ident = ?2) OR "
                       "(kind = ?1 AND player_id = ?3)");
                // Both halves of the condition are needed. If A holds ident 1 and forces a link to
                // ident 2, held by B, the first half removes B's row, which would collide on the
                // primary key, and the second removes A's old row for ident 1.
                d.Bind(1, kind).Bind(2, ident).Bind(3, id);
                d.Run();
                Stmt i(*c, "INSERT INTO identities(kind, ident, player_id) VALUES(?1, ?2, ?3)");
                i.Bind(1, kind).Bind(2, ident).Bind(3, id);
                i.Run();
            }
            return LinkResult::Ok;
        });
    }

    // The UNIQUE column decides whether a name is taken, so there is no gap between a check and
    // the update. Setting a player's own current name again is no conflict. An id without a row
    // matches nothing and also gives Ok.
    NameResult SetDisplayName(const std::string& id, const std::string& name) override {
        return Write([&](Conn* c) -> NameResult {
            Stmt s(*c, "UPDATE players SET display_name = ?2 WHERE id = ?1");
            s.Bind(1, id).Bind(2, name);
            return s.Run() ? NameResult::Ok : NameResult::Taken;
        });
    }

    std::optional<std::string> FindByDisplayName(const std::string& name) override {
        auto c = Take();
        Stmt s(*c, "SELECT id FROM players WHERE display_name = ?1");
        s.Bind(1, name);
        if (!s.Step()) return std::nullopt;
        return s.Text(0);
    }

    // Streams the rows to the callback one by one without collecting them. The connection stays on
    // loan and the statement stays open while the callback runs, so a slow callback holds both.
    bool ScanDisplayNames(
        const std::function<void(const std::string&, const std::string&)>& row) override {
        auto c = Take();
        Stmt s(*c, "SELECT id, display_name FROM players WHERE display_name IS NOT NULL");
        while (s.Step()) row(s.Text(0), s.Text(1));
        return true;
    }
    // Ids that are unknown or have no name are left out of the map, so a caller must not expect
    // one entry per id. An id given twice is looked up twice and stored once.
    std::map<std::string, std::string> DisplayNames(const std::vector<std::string>& ids) override {
        std::map<std::string, std::string> out;
        // Answers before a connection is borrowed and a transaction opened.
        if (ids.empty()) return out;
        auto c = Take();
        // One read transaction for the page; a primary-key look-up per id beats handing the
        // ids over as JSON to be parsed again.
        SimpleOrThrow(*c, "BEGIN");
        try {
            Stmt s(*c, "SELECT display_name FROM players WHERE id = ?1");
            for (auto& id : ids) {
                s.Bind(1, id);
                if (s.Step() && !s.IsNull(0)) out[id] = s.Text(0);
                // SQLite refuses to bind to a statement that has been stepped and not reset, so
                // the second id would fail without this. The old binding need not be cleared, as
                // the next pass overwrites the only parameter.
                s.Reset();
            }
        } catch (...) {
            // Called directly and with its result ignored, so that a failing rollback cannot
            // replace the exception under way. The connection must not go back to the pool with
            // the transaction open, or the next BEGIN on it would fail.
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        SimpleOrThrow(*c, "COMMIT");
        return out;
    }

    std::vector<UserDataRow> GetUserData(const std::string& id,
                                         const std::vector<std::string>& keys, bool public_only,
                                         int64_t* data_version) override {
        // Both kinds of data report the same data_version, the one kept in the player's row, so a
        // write to either kind moves the version that readers of the other see.
        return ReadData(kUserDataSql, id, keys, public_only, data_version);
    }
    int64_t UpdateUserData(const std::string& id, const UserDataWrite& w, int64_t now) override {
        return WriteData(kUserDataSql, id, w, now);
    }
    std::vector<UserDataRow> GetReadOnlyData(const std::string& id,
                                             const std::vector<std::string>& keys, bool public_only,
                                             int64_t* data_version) override {
        return ReadData(kReadOnlySql, id, keys, public_only, data_version);
    }
    int64_t UpdateReadOnlyData(const std::string& id, const UserDataWrite& w,
                               int64_t now) override {
        return WriteData(kReadOnlySql, id, w, now);
    }

    // Updates are applied in order within one transaction, and each sees the results of those
    // before it. A name listed twice is therefore aggregated twice and gives two rows in the
    // result, the later one holding the final value.
    std::vector<StatRow> UpdateStatistics(const std::string& id,
                                          const std::vector<StatUpdate>& updates,
                                          int64_t now) override {
        return Write([&](Conn* c) -> std::vector<StatRow> {
            std::vector<StatRow> out;
            for (auto& u : updates) {
                std::optional<StatRow> old;
                {
                    Stmt s(*c,
                           "SELECT value, seq FROM statistics WHERE player_id = ?1 AND name = ?2");
                    s.Bind(1, id).Bind(2, u.name);
                    if (s.Step()) old = StatRow{u.name, static_cast<int32_t>(s.Int(0)), s.Int(1)};
                }
                // Starts as a new statistic: the value as given and marked changed, so a first
                // value is stored even if it is 0. The order number is filled in below.
                StatRow row{u.name, u.value, 0, true};
                if (old) {
                    // Aggregation applies only when there is an old value to combine with. If the
                    // old value is 100 and the result is 100 again, `changed` is false, nothing is
                    // written, and both the order number and the update time stay.
                    row.value = Aggregate(u.aggregation, old->value, u.value);
                    row.changed = row.value != old->value;
                    row.seq = old->seq;  // a value reached again keeps its place
                }
                if (row.changed) {
                    // Increments the counter and reads it back in one statement. Since writes are
                    // serialised, numbers rise in the order values are reached: if the counter is
                    // 41, this change gets 42 and ranks behind an equal value that got 40. A later
                    // failure in the transaction takes the increment back too.
                    Stmt n(
                        *c,
                        "UPDATE meta SET value = CAST(value AS INTEGER) + 1 WHERE key = 'stat_seq' "
                        "RETURNING CAST(value AS INTEGER)");
                    // Migration 2 creates the counter's row, so no row here means the store is not
                    // as the schema leaves it. Going on would store a value without a place in the
                    // order.
                    if (!n.Step())
                        throw StoreError("store: the statistics order counter is missing");
                    row.seq = n.Int(0);
                    Stmt w(
                        *c,
                        "INSERT INTO statistics(player_id, name, value, updated, seq) "
                        "VALUES(?1, ?2, ?3, ?4, ?5) ON CONFLICT(player_id, name) DO UPDATE SET "
                        "value = excluded.value, updated = excluded.updated, seq = excluded.seq");
                    w.Bind(1, id).Bind(2, u.name).Bind(3, int64_t{row.value}).Bind(4, now);
                    w.Bind(5, row.seq);
                    w.Run();
                }
                out.push_back(row);
            }
            return out;
        });
    }

    std::vector<StatRow> PlayerStatistics(const std::string& id) override {
        auto c = Take();
        Stmt s(*c, "SELECT name, value, seq FROM statistics WHERE player_id = ?1 ORDER BY name");
        s.Bind(1, id);
        std::vector<StatRow> out;
        while (s.Step()) out.push_back({s.Text(0), static_cast<int32_t>(s.Int(1)), s.Int(2)});
        return out;
    }

    // Rows come in no promised order, as the query has no ORDER BY; a caller that needs ranks must
    // sort by value and seq itself. The connection is held until the last row has been handed
    // over.
    void ScanStatistics(const std::function<void(const std::string&, const std::string&, int32_t,
                                                 int64_t)>& row) override {
        auto c = Take();
        Stmt s(*c, "SELECT name, player_id, value, seq FROM statistics");
        while (s.Step()) row(s.Text(0), s.Text(1), static_cast<int32_t>(s.Int(2)), s.Int(3));
    }

    // Equal values rank by seq, the one reached earlier first. player_id settles ties in seq,
    // which rows from before migration 2 can have because theirs is an update time. Name, value
    // and seq match the statistics_rank index, so the best rows are found without sorting the
    // whole statistic.
    std::vector<std::pair<std::string, StatRow>> TopStatistics(const std::string& name,
                                                               int top) override {
        auto c = Take();
        Stmt s(*c,
               "SELECT player_id, value, seq FROM statistics WHERE name = ?1 "
               "ORDER BY value DESC, seq, player_id LIMIT ?2");
        s.Bind(1, name).Bind(2, int64_t{top});
        std::vector<std::pair<std::string, StatRow>> out;
        while (s.Step())
            out.push_back({s.Text(0), {name, static_cast<int32_t>(s.Int(1)), s.Int(2)}});
        return out;
    }

    // An empty list asks for everything. Otherwise keys without a row are missing from the map,
    // and a key given twice appears once.
    std::map<std::string, std::string> TitleData(const std::vector<std::string>& keys) override {
        auto c = Take();
        std::map<std::string, std::string> out;
        if (keys.empty()) {
            Stmt s(*c, "SELECT key, value FROM title_data");
            while (s.Step()) out[s.Text(0)] = s.Text(1);
        } else {
            Stmt s(*c,
                   "SELECT t.key, t.value FROM json_each(?1) j JOIN title_data t ON t.key = "
                   "j.value");
            s.Bind(1, ListText(keys));
            while (s.Step()) out[s.Text(0)] = s.Text(1);
        }
        return out;
    }

    // A missing value deletes the key, while an empty string is a value and is stored. Deleting a
    // key that does not exist is no error.
    void SetTitleData(const std::string& key, const std::optional<std::string>& value) override {
        Write([&](Conn* c) {
            if (value) {
                Stmt s(
                    *c,
                    "INSERT INTO title_data(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE "
                    "SET value = excluded.value");
                s.Bind(1, key).Bind(2, *value);
                s.Run();
            } else {
                Stmt s(*c, "DELETE FROM title_data WHERE key = ?1");
                s.Bind(1, key);
                s.Run();
            }
        });
    }

    std::vector<NewsRow> News(int count) override {
        auto c = Take();
        Stmt s(*c,
               "SELECT id, timestamp, title, body FROM news ORDER BY timestamp DESC, id DESC "
               "LIMIT ?1");
        // SQLite takes a negative LIMIT as no limit, so a count of 0 or less returns all the news.
        s.Bind(1, count <= 0 ? int64_t{-1} : int64_t{count});
        std::vector<NewsRow> out;
        while (s.Step()) out.push_back({s.Int(0), s.Int(1), s.Text(2), s.Text(3)});
        return out;
    }

    int64_t AddNews(int64_t timestamp, const std::string& title, const std::string& body) override {
        return Write([&](Conn* c) -> int64_t {
            Stmt s(*c, "INSERT INTO news(timestamp, title, body) VALUES(?1, ?2, ?3) RETURNING id");
            s.Bind(1, timestamp).Bind(2, title).Bind(3, body);
            // With RETURNING, SQLite finishes the insert before it hands out the first row, so a
            // single step is enough. AUTOINCREMENT keeps the id of a removed item from being given
            // out again.
            return s.Step() ? s.Int(0) : 0;
        });
    }

    bool RemoveNews(int64_t id) override {
        return Write([&](Conn* c) -> bool {
            Stmt s(*c, "DELETE FROM news WHERE id = ?1 RETURNING id");
            s.Bind(1, id);
            // A row comes back only if one was deleted, so the step's result tells whether the
            // item existed.
            return s.Step();
        });
    }

    // Reads, extends and writes back the list inside one write transaction, so two items added at
    // the same time are both kept. An unknown code starts a new coupon, and adding the same item
    // twice lists it twice.
    void AddCouponItem(const std::string& code, const std::string& item) override {
        Write([&](Conn* c) {
            std::vector<std::string> items;
            {
                Stmt s(*c, "SELECT items FROM coupons WHERE code = ?1");
                s.Bind(1, code);
                if (s.Step()) items = ParseList(s.Text(0));
            }
            items.push_back(item);
            WriteCoupon(*c, code, items);
        });
    }

    // Replaces the whole list. Redemptions are left as they are, so a player who has redeemed the
    // code cannot do so again after its items change.
    void SetCoupon(const std::string& code, const std::vector<std::string>& items) override {
        Write([&](Conn* c) { WriteCoupon(*c, code, items); });
    }

    std::vector<CouponRow> Coupons() override {
        auto c = Take();
        Stmt s(*c,
               "SELECT c.code, c.items, (SELECT COUNT(*) FROM redemptions r WHERE r.code = c.code) "
               "FROM coupons c ORDER BY c.code");
        std::vector<CouponRow> out;
        while (s.Step()) out.push_back({s.Text(0), ParseList(s.Text(1)), s.Int(2)});
        return out;
    }

    // `items` is filled before the redemption is tried, so it holds the coupon's list for Already
    // as well as for Ok; only NotFound leaves it as it was. The caller must go by the result, not
    // by whether the list is empty.
    RedeemResult RedeemCoupon(const std::string& code, const std::string& id, int64_t now,
                              std::vector<std::string>* items) override {
        return Write([&](Conn* c) -> RedeemResult {
            {
                Stmt s(*c, "SELECT items FROM coupons WHERE code = ?1");
                s.Bind(1, code);
                if (!s.Step()) return RedeemResult::NotFound;
                *items = ParseList(s.Text(0));
            }
            // The primary key on (code, player) is what makes a second redemption fail.
            Stmt r(*c, "INSERT INTO redemptions(code, player_id, at) VALUES(?1, ?2, ?3)");
            r.Bind(1, code).Bind(2, id).Bind(3, now);
            // The failed insert undoes only itself. The transaction then commits without a change,
            // and the first redemption keeps its time.
            if (!r.Run()) return RedeemResult::Already;
            return RedeemResult::Ok;
        });
    }

    void SetContent(const std::string& key, const std::string& data,
                    const std::string& content_type) override {
        Write([&](Conn* c) {
            Stmt s(
                *c,
                "INSERT INTO content(key, data, content_type) VALUES(?1, ?2, ?3) ON CONFLICT(key) "
                "DO UPDATE SET data = excluded.data, content_type = excluded.content_type");
            s.Bind(1, key).BindBlob(2, data).Bind(3, content_type);
            s.Run();
        });
    }

    std::optional<std::pair<std::string, std::string>> GetContent(const std::string& key) override {
        auto c = Take();
        Stmt s(*c, "SELECT data, content_type FROM content WHERE key = ?1");
        s.Bind(1, key);
        if (!s.Step()) return std::nullopt;
        // Text() takes the column's bytes with their length, so binary data with zero bytes inside
        // comes back whole.
        return std::pair{s.Text(0), s.Text(1)};
    }

    std::vector<std::string> ContentKeys() override {
        auto c = Take();
        Stmt s(*c, "SELECT key FROM content ORDER BY key");
        std::vector<std::string> out;
        while (s.Step()) out.push_back(s.Text(0));
        return out;
    }

    std::optional<std::string> Meta(const std::string& key) override {
        auto c = Take();
        Stmt s(*c, "SELECT value FROM meta WHERE key = ?1");
        s.Bind(1, key);
        if (!s.Step()) return std::nullopt;
        return s.Text(0);
    }

    // Writes to the same table that holds the `revision` and `stat_seq` counters, so a caller
    // using one of those keys changes the counter itself.
    void SetMeta(const std::string& key, const std::string& value) override {
        Write([&](Conn* c) {
            Stmt s(
                *c,
                "INSERT INTO meta(key, value) VALUES(?1, ?2) ON CONFLICT(key) DO UPDATE SET value "
                "= excluded.value");
            s.Bind(1, key).Bind(2, value);
            s.Run();
        });
    }

    int64_t Revision() override {
        auto m = Meta("revision");
        // A store that has not been bumped yet has no row and counts as 0. The value is held as
        // text, and stoll throws if it is not a number.
        return m ? std::stoll(*m) : 0;
    }

    // The first call inserts 1 and later ones add 1 to the stored text: '9' is cast to 9, becomes
    // 10 and is stored as '10', since the column has text affinity. Doing it in one statement
    // leaves no gap between reading and writing.
    void BumpRevision() override {
        Write([&](Conn* c) {
            Stmt s(
                *c,
                "INSERT INTO meta(key, value) VALUES('revision', '1') ON CONFLICT(key) DO UPDATE "
                "SET value = CAST(value AS INTEGER) + 1");
            s.Run();
        });
    }

    // Stores one direction only: the friend's own list is not changed. The primary key on the pair
    // turns a repeated call into Already, which leaves the existing tags and creation time alone.
    FriendResult AddFriend(const std::string& id, const std::string& friend_id,
                           int64_t now) override {
        return Write([&](Conn* c) -> FriendResult {
            Stmt s(*c, "INSERT INTO friends(player_id, friend_id, created) VALUES(?1, ?2, ?3)");
            s.Bind(1, id).Bind(2, friend_id).Bind(3, now);
            return s.Run() ? FriendResult::Ok : FriendResult::Already;
        });
    }

    FriendResult RemoveFriend(const std::string& id, const std::string& friend_id) override {
        return Write([&](Conn* c) -> FriendResult {
            Stmt s(*c, "DELETE FROM friends WHERE player_id = ?1 AND friend_id = ?2 RETURNING 1");
            s.Bind(1, id).Bind(2, friend_id);
            return s.Step() ? FriendResult::Ok : FriendResult::NotFriend;
        });
    }

    // Replaces the whole list of tags; an empty list clears them. RETURNING 1 yields a row only
    // where the friendship exists, which tells NotFriend from Ok without a separate query.
    FriendResult SetFriendTags(const std::string& id, const std::string& friend_id,
                               const std::vector<std::string>& tags) override {
        return Write([&](Conn* c) -> FriendResult {
            Stmt s(
                *c,
                "UPDATE friends SET tags = ?3 WHERE player_id = ?1 AND friend_id = ?2 RETURNING 1");
            s.Bind(1, id).Bind(2, friend_id).Bind(3, ListText(tags));
            return s.Step() ? FriendResult::Ok : FriendResult::NotFriend;
        });
    }

    // The LEFT JOIN keeps a friend whose player row is missing or has no display name, with an
    // empty name. An inner join would drop the former from the list.
    std::vector<FriendRow> Friends(const std::string& id) override {
        auto c = Take();
        Stmt s(*c,
               "SELECT f.friend_id, p.display_name, f.tags FROM friends f LEFT JOIN players p ON "
               "p.id = f.friend_id WHERE f.player_id = ?1 ORDER BY f.created, f.friend_id");
        s.Bind(1, id);
        std::vector<FriendRow> out;
        while (s.Step())
            out.push_back({s.Text(0), s.IsNull(1) ? "" : s.Text(1), ParseList(s.Text(2))});
        return out;
    }

    // The items shown are those the coupon has now, not those it had when redeemed, because a
    // redemption stores only code, player and time.
    std::vector<RedemptionRow> Redemptions(const std::string& id) override {
        auto c = Take();
        Stmt s(*c,
               "SELECT r.code, r.at, c.items FROM redemptions r JOIN coupons c ON c.code = r.code "
               "WHERE r.player_id = ?1 ORDER BY r.at, r.code");
        s.Bind(1, id);
        std::vector<RedemptionRow> out;
        while (s.Step()) out.push_back({s.Text(0), s.Int(1), ParseList(s.Text(2))});
        return out;
    }

    void WriteEvent(const std::string& event_id, const std::string& id, const std::string& name,
                    const std::string& body, int64_t now) override {
        Write([&](Conn* c) {
            Stmt s(*c,
                   "INSERT INTO events(id, player_id, name, body, at) VALUES(?1, ?2, ?3, ?4, ?5)");
            s.Bind(1, event_id).Bind(2, id).Bind(3, name).Bind(4, body).Bind(5, now);
            // An event id may be used once. Throwing rolls the insert back and tells the caller,
            // where an ignored false would lose the event without a sign.
            if (!s.Run()) throw StoreError("store: event id collision");
        });
    }

private:
    // Writes are serialised on the writer connection and each commits at once without a sync,
    // so the rows are visible to every later read. Durability comes after: the syncer thread
    // flushes the WAL once for every commit made since its last flush, and a write is
    // acknowledged only after the flush that covers it (the writer's synchronous=NORMAL keeps
    // the file consistent across checkpoints; the flush makes the commits themselves durable).
    // A write returns here once durable, or once committed for an owner that waits for
    // WhenDurable itself (WriteReturn::Committed).
    template <class F, class R = std::invoke_result_t<F&, Conn*>>
    R Write(F&& fn) {
        // A void callback has no result to carry out of Commit. For the others an optional is
        // used, so the result type needs no default constructor; it is always filled when Commit
        // returns normally, as a throw skips the return below.
        if constexpr (std::is_void_v<R>) {
            Commit([&](Conn* c) { fn(c); });
        } else {
            std::optional<R> result;
            Commit([&](Conn* c) { result.emplace(fn(c)); });
            return std::move(*result);
        }
    }

    // The one path by which the store's methods change data. The lock covers the transaction from
    // BEGIN to the commit's mark; the wait for the disk comes after it is released. `fn` must not
    // call Write itself: it runs inside an open transaction with the lock held.
    void Commit(const std::function<void(Conn*)>& fn) {
        std::uint64_t mark = 0;
        {
            auto lock = pool_->LockWriter();
            // Checked under the same lock that SyncFailed takes to set the flag, so no transaction
            // starts once the flag is set.
            if (sync_broken_) throw StoreError("store: an earlier disk sync failed; restart");
            Pool::Writing writing;
            Conn& w = pool_->writer();
            sqlite3* db = w.db;
            // IMMEDIATE takes SQLite's write lock at once. Many callbacks read first and write
            // later; with a plain BEGIN the write could be refused if another connection had
            // written since that read.
            if (Simple(w, "BEGIN IMMEDIATE") != SQLITE_OK) Fail(db, "store: begin");
            try {
                // The callback's statements go out of scope and are reset when it returns, before
                // COMMIT runs. SQLite will not commit while a writing statement is still
                // unfinished, so a callback must not let one outlive it.
                fn(&w);
            } catch (...) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            if (Simple(w, "COMMIT") != SQLITE_OK) {
                // Copied before the rollback, which would replace the connection's error message
                // with its own.
                std::string message = sqlite3_errmsg(db);
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw StoreError("store: commit: " + message);
            }
            // Taken before the lock is released, so that no other write can commit between this
            // COMMIT and its mark.
            mark = syncer_->Committed();
        }
        // Waits outside the lock, so other writers can commit meanwhile and share the next flush.
        // Waiting inside would allow one commit per flush.
        if (write_return_ == WriteReturn::Durable) syncer_->WaitDurable(mark);
    }

public:
    // Applies to writes that reach the end of Commit after the change. With Committed, the owner
    // has to pair CommitMark with WhenDurable before it acknowledges anything.
    void SetWriteReturn(WriteReturn mode) override { write_return_ = mode; }
    // The latest mark, which may belong to a commit made later than the caller's own. Waiting for
    // it is still enough, since one flush covers the commits before it.
    std::uint64_t CommitMark() override { return syncer_->Last(); }
    void WhenDurable(std::uint64_t mark, std::function<void(bool)> done) override {
        syncer_->WhenDurable(mark, std::move(done));
    }

private:
    // Runs as the syncer's callback. Taking the writer's lock lets a transaction under way finish
    // first; those that follow are refused in Commit. Nothing here clears the flag again, so reads
    // go on but writes stay refused until the store is reopened.
    void SyncFailed() {
        {
            auto lock = pool_->LockWriter();
            sync_broken_ = true;
        }
        Log("store: flushing " + path_ + "-wal failed; writes are refused until restart");
    }

    static void Log(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

    // Runs on the writer before anything else uses it. The checks come before the migration, so a
    // damaged file or one from a newer program is refused without being changed.
    void Prepare(sqlite3* db) {
        int version = 0;
        try {
            version = UserVersion(db);
            // No program ever writes a version below 0: the header is damaged.
            if (version < 0) throw StoreError("schema version " + std::to_string(version));
            // A small store (the game's own) is checked whole; a big one is trusted to WAL.
            struct stat st {};
            // 64 << 20 is 67,108,864 bytes, or 64 MiB. Only the main file is measured, not its
            // WAL, and if stat fails the page check is left out.
            if (::stat(path_.c_str(), &st) == 0 && st.st_size < (64 << 20)) {
                sqlite3_stmt* q = nullptr;
                // The argument 1 stops the check at the first problem, which is enough to refuse
                // the store. Prepared by hand because the statement runs once and has no place in
                // the connection's cache.
                if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &q, nullptr) != SQLITE_OK)
                    Fail(db, "check");
                std::string verdict;
                if (sqlite3_step(q) == SQLITE_ROW) {
                    // The text belongs to the statement and is gone after finalize, so it is
                    // copied into `verdict` first. If the step gives no row, `verdict` stays empty
                    // and counts as damage.
                    auto* t = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
                    verdict = t ? t : "";
                }
                sqlite3_finalize(q);
                if (verdict != "ok") throw StoreError("damaged pages");
            }
        } catch (const StoreError& e) {
            // Gives the failures above one message that names the file, with the original reason
            // in brackets.
            throw StoreError("the store " + path_ + " is damaged or not a database (" + e.what() +
                             ")");
        }
        // An older program cannot know what a later step changed, so it refuses the store instead
        // of reading or writing it by the old layout.
        if (version > kSqliteSchemaVersion)
            throw StoreError("the store " + path_ + " has schema version " +
                             std::to_string(version) + ", newer than this program's " +
                             std::to_string(kSqliteSchemaVersion));
        MigrateSqlite(db, kSqliteSchemaVersion);
    }

    // One kind of player data, read and written alike (GetUserData, GetReadOnlyData).
    std::vector<UserDataRow> ReadData(const DataSql& sql, const std::string& id,
                                      const std::vector<std::string>& keys, bool public_only,
                                      int64_t* data_version) {
        auto c = Take();
        // One read transaction, so the rows and the version agree.
        SimpleOrThrow(*c, "BEGIN");
        std::vector<UserDataRow> out;
        // The statements live inside this block, so they are reset before COMMIT or ROLLBACK runs.
        try {
            {
                Stmt v(*c, "SELECT data_version FROM players WHERE id = ?1");
                v.Bind(1, id);
                *data_version = v.Step() ? v.Int(0) : 0;
            }
            // Shared by both queries. Private rows are left out here and not in the SQL, so one
            // pair of statements serves the owner's view and the public one. A permission of 0 is
            // private and anything else public.
            auto read = [&](Stmt& s) {
                while (s.Step()) {
                    auto perm = s.Int(2) ? Permission::Public : Permission::Private;
                    if (public_only && perm != Permission::Public) continue;
                    out.push_back({s.Text(0), s.Text(1), perm, s.Int(3)});
                }
            };
            // Tests the keys as given, not the filtered set. If every key asked for contains a
            // NUL, `wanted` is empty and the query finds nothing, where testing `wanted` would
            // return all of the player's data.
            if (keys.empty()) {
                Stmt s(*c, sql.all);
                s.Bind(1, id);
                read(s);
            } else {
                // json_each ends a text at a NUL ("a\u0000b" would match "a"), so such a key,
                // which is never stored, is not looked up; and every row found must be a key
                // asked for, whole.
                std::set<std::string> wanted;
                for (auto& k : keys)
                    if (k.find('\0') == std::string::npos) wanted.insert(k);
                Stmt s(*c, sql.some);
                s.Bind(1, id).Bind(
                    2, ListText(std::vector<std::string>(wanted.begin(), wanted.end())));
                read(s);
                // Compares in full what json_each may have matched only in part. The set also
                // drops repeated keys, so asking for a, a and b looks up two.
                out.erase(
                    std::remove_if(out.begin(), out.end(),
                                   [&](const UserDataRow& r) { return !wanted.count(r.key); }),
                    out.end());
            }
        } catch (...) {
            sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        SimpleOrThrow(*c, "COMMIT");
        return out;
    }

    // Sets come first and removals second, so a key in both ends up removed. One permission and
    // one time apply to all the keys set.
    int64_t WriteData(const DataSql& sql, const std::string& id, const UserDataWrite& w,
                      int64_t now) {
        return Write([&](Conn* c) -> int64_t {
            for (auto& [key, value] : w.set) {
                Stmt s(*c, sql.upsert);
                s.Bind(1, id).Bind(2, key).Bind(3, value);
                s.Bind(4, static_cast<int64_t>(w.permission)).Bind(5, now);
                s.Run();
            }
            for (auto& key : w.remove) {
                Stmt s(*c, sql.remove);
                s.Bind(1, id).Bind(2, key);
                s.Run();
            }
            int64_t version = 0;
            {
                // Raises the version once per call, however many keys changed, and even if none
                // did. A player without a row has no version to raise, and the result is 0, the
                // same as ReadData reports.
                Stmt s(*c,
                       "UPDATE players SET data_version = data_version + 1 WHERE id = ?1 "
                       "RETURNING data_version");
                s.Bind(1, id);
                if (s.Step()) version = s.Int(0);
            }
            return version;
        });
    }

    // The loan lasts as long as the returned object. In each method it is declared before its
    // statements, so they are reset before the connection goes back to the pool.
    Pool::Loan Take() { return pool_->Read(); }

    // Expects to run inside the caller's Write, on the connection passed in, so that
    // AddCouponItem's read and this write share one transaction.
    void WriteCoupon(Conn& c, const std::string& code, const std::vector<std::string>& items) {
        Stmt s(c,
               "INSERT INTO coupons(code, items) VALUES(?1, ?2) ON CONFLICT(code) DO UPDATE SET "
               "items = excluded.items");
        s.Bind(1, code).Bind(2, ListText(items));
        s.Run();
    }

    std::string path_;
    std::unique_ptr<Pool> pool_;
    std::unique_ptr<Syncer> syncer_;
    std::unique_ptr<Checkpointer> checkpointer_;
    bool sync_broken_ = false;  // under the writer's lock
    // Atomic because it is set without the writer's lock and read in Commit after that lock has
    // been released.
    std::atomic<WriteReturn> write_return_{WriteReturn::Durable};
};

}  // namespace

// Brings the schema up one step per transaction. A store at version 1 with target 3 runs
// kMigrations[1], becomes 2, then runs kMigrations[2] and becomes 3. A target below the current
// version changes nothing, and one above kSqliteSchemaVersion stops there.
void MigrateSqlite(sqlite3* db, int target) {
    int version = UserVersion(db);
    if (version < 0) throw StoreError("store: damaged schema version " + std::to_string(version));
    for (int v = version; v < target && v < kSqliteSchemaVersion; ++v) {
        Exec(db, "BEGIN IMMEDIATE");
        try {
            Exec(db, kMigrations[v]);
            Exec(db, ("PRAGMA user_version = " + std::to_string(v + 1)).c_str());
            Exec(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    }
}

std::unique_ptr<Store> OpenSqliteStore(const std::string& path, SqliteTuning tuning) {
    return std::make_unique<SqliteStore>(path, tuning);
}

// Chooses the store from the URL: a registered opener first, then SQLite for anything that is not
// a PostgreSQL address. A bare path works as well as one with the prefix.
std::unique_ptr<Store> OpenStore(const std::string& db_url) {
    std::string path = db_url;
    // The prefix has 7 characters: sqlite:/data/a.db becomes /data/a.db.
    if (path.rfind("sqlite:", 0) == 0) path = path.substr(7);
    // Asked before the PostgreSQL test, so a program that registers an opener for such addresses
    // does not reach the error below. It is given the URL whole, prefix included.
    if (auto open = FindStoreOpener(db_url)) return open(db_url);
    if (path.rfind("postgresql:", 0) == 0 || path.rfind("postgres:", 0) == 0)
        throw StoreError("this program opens no PostgreSQL store (dorvik-server does)");
    if (path.empty()) throw StoreError("no store path given");
    return OpenSqliteStore(path);
}

}  // namespace dorvik::server
