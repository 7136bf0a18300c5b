/*
 * Keeps the backend's data in PostgreSQL through libpq and answers ranks from the same tables.
 * PgStore pools connections: a method borrows one with Take(), and the Loan gives it back at the
 * end of its scope. Work that needs several statements as one unit goes through Tx, which commits,
 * rolls back and retries. PgConn prepares statements, binds values and turns failures into
 * exceptions. The constructor migrates the schema before the first connection enters the pool, so
 * the other methods find their tables and SQL functions in place. PgRanks borrows from the same
 * pool and must not outlive the store.
 */
#include "server/remote/pg_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <unordered_map>

#include "server/core/rank_index.h"
#include "server/core/util.h"

namespace dorvik::server {
namespace {

using nlohmann::json;

// Each step brings the schema from version i to i + 1. Never edit a released step: add one.
const char* const kPgMigrations[] = {
    R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE players(
  id TEXT PRIMARY KEY,
  created BIGINT NOT NULL,
  first_login BIGINT NOT NULL DEFAULT 0,
  last_login BIGINT NOT NULL DEFAULT 0,
  display_name TEXT UNIQUE,
  data_version BIGINT NOT NULL DEFAULT 0);
CREATE TABLE identities(kind TEXT NOT NULL, ident TEXT NOT NULL, player_id TEXT NOT NULL,
  PRIMARY KEY(kind, ident));
CREATE INDEX identities_player ON identities(player_id);
CREATE TABLE tickets(hash BYTEA PRIMARY KEY, player_id TEXT NOT NULL, expires BIGINT NOT NULL);
CREATE INDEX tickets_player ON tickets(player_id);
CREATE TABLE user_data(player_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  permission INTEGER NOT NULL, updated BIGINT NOT NULL, PRIMARY KEY(player_id, key));
CREATE SEQUENCE stat_seq;
CREATE TABLE statistics(player_id TEXT NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL,
  updated BIGINT NOT NULL, seq BIGINT NOT NULL, PRIMARY KEY(player_id, name));
CREATE INDEX statistics_rank ON statistics(name, value DESC, seq);
CREATE TABLE title_data(key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE news(id BIGSERIAL PRIMARY KEY, timestamp BIGINT NOT NULL, title TEXT NOT NULL,
  body TEXT NOT NULL);
CREATE TABLE coupons(code TEXT PRIMARY KEY, items TEXT NOT NULL);
CREATE TABLE redemptions(code TEXT NOT NULL, player_id TEXT NOT NULL, at BIGINT NOT NULL,
  PRIMARY KEY(code, player_id));
CREATE TABLE friends(player_id TEXT NOT NULL, friend_id TEXT NOT NULL,
  tags TEXT NOT NULL DEFAULT '[]', created BIGINT NOT NULL, PRIMARY KEY(player_id, friend_id));
CREATE TABLE events(id TEXT PRIMARY KEY, player_id TEXT NOT NULL, name TEXT NOT NULL,
  body TEXT NOT NULL, at BIGINT NOT NULL);
CREATE TABLE content(key TEXT PRIMARY KEY, data BYTEA NOT NULL, content_type TEXT NOT NULL);
)sql",
    // The busiest writes as functions, so each costs one round trip, not one per statement:
    // a statistic's read, aggregation and write (agg: 0 last, 1 max, 2 min, 3 sum, clamped to
    // 32 bits), and the login of a known identity.
    R"sql(
CREATE FUNCTION dorvik_update_statistic(p TEXT, n TEXT, val INTEGER, agg INTEGER, now BIGINT,
  OUT value INTEGER, OUT seq BIGINT, OUT changed BOOLEAN) LANGUAGE plpgsql AS $$
DECLARE
  was INTEGER;
  tries INTEGER := 0;
BEGIN
  LOOP
    tries := tries + 1;
    IF tries > 4 THEN
      RAISE EXCEPTION 'a statistic write kept losing its race';
    END IF;
    -- The row lock makes the read and the aggregated write one step across servers.
    SELECT s.value, s.seq INTO was, seq FROM statistics s WHERE s.player_id = p AND s.name = n
      FOR UPDATE;
    IF FOUND THEN
      value := CASE agg WHEN 1 THEN GREATEST(was, val) WHEN 2 THEN LEAST(was, val)
        WHEN 3 THEN LEAST(GREATEST(was::BIGINT + val, -2147483648), 2147483647)::INTEGER
        ELSE val END;
      changed := value <> was;
      IF changed THEN
        UPDATE statistics s SET value = dorvik_update_statistic.value, updated = now,
          seq = nextval('stat_seq') WHERE s.player_id = p AND s.name = n RETURNING s.seq INTO seq;
      END IF;
      RETURN;
    END IF;
    -- A first value written by two servers at once: the loser looks again and then
    -- aggregates with the winner's row.
    INSERT INTO statistics(player_id, name, value, updated, seq)
      VALUES(p, n, val, now, nextval('stat_seq')) ON CONFLICT DO NOTHING
      RETURNING statistics.seq INTO seq;
    IF FOUND THEN
      value := val;
      changed := TRUE;
      RETURN;
    END IF;
  END LOOP;
END $$;
-- A login of a known identity in one round trip: the player's row locked for the previous
-- login time, the login recorded, expired tickets dropped, the new ticket stored. No row (a
-- NULL player) when the identity is unknown.
CREATE FUNCTION dorvik_login(k TEXT, i TEXT, now BIGINT, ticket BYTEA, expires BIGINT,
  OUT player TEXT, OUT previous BIGINT) LANGUAGE plpgsql AS $$
BEGIN
  SELECT d.player_id INTO player FROM identities d WHERE d.kind = k AND d.ident = i;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  SELECT p.last_login INTO previous FROM players p WHERE p.id = player FOR UPDATE;
  UPDATE players p SET last_login = now,
    first_login = CASE p.first_login WHEN 0 THEN now ELSE p.first_login END WHERE p.id = player;
  DELETE FROM tickets t WHERE t.player_id = player AND t.expires <= now;
  INSERT INTO tickets(hash, player_id, expires) VALUES(ticket, player, expires);
END $$;
)sql",
    // 3: a login keeps only the player's newest tickets (15 and the new one: kTicketsPerPlayer)
    // and names those it dropped, hex and comma-separated, so the server forgets them too. The
    // login's arguments stay, so a server of the previous release still calls it.
    R"sql(
CREATE OR REPLACE FUNCTION dorvik_drop_tickets(p TEXT, now BIGINT) RETURNS TEXT LANGUAGE sql AS $$
  WITH gone AS (DELETE FROM tickets t WHERE t.player_id = p AND (t.expires <= now OR t.hash NOT
    IN (SELECT k.hash FROM tickets k WHERE k.player_id = p AND k.expires > now
        ORDER BY k.expires DESC LIMIT 15)) RETURNING t.hash)
  SELECT COALESCE(string_agg(encode(hash, 'hex'), ','), '') FROM gone
$$;
DROP FUNCTION dorvik_login(TEXT, TEXT, BIGINT, BYTEA, BIGINT);
CREATE FUNCTION dorvik_login(k TEXT, i TEXT, now BIGINT, ticket BYTEA, expires BIGINT,
  OUT player TEXT, OUT previous BIGINT, OUT dropped TEXT) LANGUAGE plpgsql AS $$
BEGIN
  SELECT d.player_id INTO player FROM identities d WHERE d.kind = k AND d.ident = i;
  IF NOT FOUND THEN
    RETURN;
  END IF;
  SELECT p.last_login INTO previous FROM players p WHERE p.id = player FOR UPDATE;
  UPDATE players p SET last_login = now,
    first_login = CASE p.first_login WHEN 0 THEN now ELSE p.first_login END WHERE p.id = player;
  dropped := dorvik_drop_tickets(player, now);
  INSERT INTO tickets(hash, player_id, expires) VALUES(ticket, player, expires);
END $$;
)sql",
    // 4: read-only player data, which only the service writes (its functions, the operator).
    R"sql(
CREATE TABLE read_only_data(player_id TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL,
  permission INTEGER NOT NULL, updated BIGINT NOT NULL, PRIMARY KEY(player_id, key));
)sql",
};
// The SQL above holds its LIMIT 15 as a literal: 15 kept and 1 inserted make 16. A changed
// kTicketsPerPlayer therefore needs a new migration that replaces dorvik_drop_tickets, not just a
// new number here.
static_assert(kTicketsPerPlayer == 16, "migration 3 keeps 15 tickets and the new one");
// Migrate() runs the array up to kPgSchemaVersion, so the two must agree: a larger constant would
// index past the end, and a smaller one would leave the last step unrun.
static_assert(std::size(kPgMigrations) == kPgSchemaVersion);

constexpr int64_t kMigrationLock = 0x444F52564B;  // one advisory lock id for migrations

// One bound parameter: text, or raw bytes.
struct Param {
    // Text has to be free of NUL characters, which Exec checks; raw bytes may hold them, since
    // they are sent with their length.
    std::string value;
    bool binary = false;
};
Param P(const std::string& v) {
    return {v, false};
}
// Numbers travel as decimal text, 42 as "42", and the server converts them to the type the
// statement gives the parameter.
Param P(int64_t v) {
    return {std::to_string(v), false};
}
Param Bytes(const std::string& v) {
    return {v, true};
}

// Packs a list into one JSON parameter, ["a","b"], which the SQL unpacks with
// json_array_elements_text. The statement text is then the same for a list of any length, so it is
// prepared only once. The strings must be valid UTF-8, or dump() throws.
std::string ListText(const std::vector<std::string>& list) {
    return json(list).dump();
}
// Keys that can be stored: a PostgreSQL text holds no NUL (and its JSON no \u0000).
std::vector<std::string> WithoutNul(const std::vector<std::string>& keys) {
    // Dropping such a key does not change an answer, because no stored row can have it. The result
    // may be empty even though the caller asked for keys, so an empty result must not be read as
    // "all keys".
    std::vector<std::string> out;
    for (auto& k : keys)
        if (k.find('\0') == std::string::npos) out.push_back(k);
    return out;
}

// The statements of one kind of player data (user data, read-only data): the same rows in
// tables of their own. Statements are prepared by their text's address, so each is a literal.
struct DataSql {
    // $1 is the player. Gives version, key, value, permission and time; ReadData takes the columns
    // by position.
    const char* all;
    // As above, with $2 the JSON array of wanted keys.
    const char* some;
    // $1 player, $2 JSON object of keys to set, $3 permission, $4 time, $5 JSON array of keys to
    // remove. Gives the raised data_version, or no row when the player does not exist.
    const char* write;
};
// In the reads, the one-row version query is the left side of a LEFT JOIN ... ON true, so a row
// comes back even without data, its key NULL. In the write, s upserts, d deletes and v raises the
// version. The casts on $1, $3 and $4 name the types of parameters that stand alone in a SELECT
// list.
constexpr DataSql kUserDataSql = {
    "SELECT v.version, u.key, u.value, u.permission, u.updated FROM (SELECT "
    "COALESCE((SELECT data_version FROM players WHERE id = $1), 0) AS version) v "
    "LEFT JOIN LATERAL (SELECT key, value, permission, updated FROM user_data "
    "WHERE player_id = $1) u ON true ORDER BY u.key",
    "SELECT v.version, u.key, u.value, u.permission, u.updated FROM (SELECT "
    "COALESCE((SELECT data_version FROM players WHERE id = $1), 0) AS version) v "
    "LEFT JOIN LATERAL (SELECT key, value, permission, updated FROM user_data "
    "WHERE player_id = $1 AND key IN (SELECT json_array_elements_text($2::json))) "
    "u ON true ORDER BY u.key",
    "WITH s AS (INSERT INTO user_data(player_id, key, value, permission, updated) SELECT "
    "$1::text, key, value, $3::integer, $4::bigint FROM json_each_text($2::json) ON "
    "CONFLICT(player_id, key) DO "
    "UPDATE SET value = excluded.value, permission = excluded.permission, updated = "
    "excluded.updated RETURNING 1), d AS (DELETE FROM user_data WHERE player_id = $1 AND "
    "key IN (SELECT json_array_elements_text($5::json)) RETURNING 1), v AS (UPDATE "
    "players SET data_version = data_version + 1 WHERE id = $1 AND (SELECT count(*) FROM "
    "s) >= 0 AND (SELECT count(*) FROM d) >= 0 RETURNING data_version) SELECT "
    "data_version FROM v",
};
// Differs from the statements above only in the table. Keep the column order and parameter numbers
// alike, since ReadData and WriteData serve both. The two kinds also share players.data_version,
// so a write to either raises the version that both reads report.
constexpr DataSql kReadOnlySql = {
    "SELECT v.version, u.key, u.value, u.permission, u.updated FROM (SELECT "
    "COALESCE((SELECT data_version FROM players WHERE id = $1), 0) AS version) v "
    "LEFT JOIN LATERAL (SELECT key, value, permission, updated FROM read_only_data "
    "WHERE player_id = $1) u ON true ORDER BY u.key",
    "SELECT v.version, u.key, u.value, u.permission, u.updated FROM (SELECT "
    "COALESCE((SELECT data_version FROM players WHERE id = $1), 0) AS version) v "
    "LEFT JOIN LATERAL (SELECT key, value, permission, updated FROM read_only_data "
    "WHERE player_id = $1 AND key IN (SELECT json_array_elements_text($2::json))) "
    "u ON true ORDER BY u.key",
    "WITH s AS (INSERT INTO read_only_data(player_id, key, value, permission, updated) SELECT "
    "$1::text, key, value, $3::integer, $4::bigint FROM json_each_text($2::json) ON "
    "CONFLICT(player_id, key) DO "
    "UPDATE SET value = excluded.value, permission = excluded.permission, updated = "
    "excluded.updated RETURNING 1), d AS (DELETE FROM read_only_data WHERE player_id = $1 AND "
    "key IN (SELECT json_array_elements_text($5::json)) RETURNING 1), v AS (UPDATE "
    "players SET data_version = data_version + 1 WHERE id = $1 AND (SELECT count(*) FROM "
    "s) >= 0 AND (SELECT count(*) FROM d) >= 0 RETURNING data_version) SELECT "
    "data_version FROM v",
};
// "ab01,ff02": the raw bytes of each.
std::vector<std::string> HexList(const std::string& text) {
    // Reads the list that dorvik_drop_tickets builds with encode(hash, 'hex'). For "ab01,ff02" the
    // first piece runs from 0 to the comma at 4 and gives the bytes AB 01; start then moves to 5.
    // After the last piece, end is the text's size, so start passes it and the loop ends. Empty
    // text, when no ticket was dropped, gives an empty list.
    std::vector<std::string> out;
    // '0' to '9' count from 0; for letters, setting bit 0x20 makes them lower case, so 'a' and 'A'
    // both give 10. "ab" becomes 10 << 4 | 11, which is 0xAB. The text must be hex: other
    // characters are not detected.
    auto digit = [](char ch) { return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10; };
    for (size_t start = 0; start < text.size();) {
        size_t end = std::min(text.find(',', start), text.size());
        std::string bytes;
        for (size_t i = start; i + 1 < end; i += 2)
            bytes.push_back(static_cast<char>(digit(text[i]) << 4 | digit(text[i + 1])));
        if (!bytes.empty()) out.push_back(std::move(bytes));
        start = end + 1;
    }
    return out;
}

std::vector<std::string> ParseList(const std::string& text) {
    std::vector<std::string> out;
    // The false turns parse exceptions off: malformed text yields a discarded value, which is no
    // array, and so an empty list. Elements that are not strings are passed over.
    json j = json::parse(text, nullptr, false);
    if (j.is_array())
        for (auto& v : j)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

// Sole owner of a PGresult, which PQclear frees once. It can hold null, as libpq returns none when
// it has run out of memory or there is nothing to read; get() is how callers find out.
class Result {
public:
    explicit Result(PGresult* r) : r_(r) {}
    // The source is set to null so that its destructor does not clear the result a second time.
    Result(Result&& o) noexcept : r_(o.r_) { o.r_ = nullptr; }
    Result(const Result&) = delete;
    ~Result() {
        if (r_) PQclear(r_);
    }
    int Rows() const { return PQntuples(r_); }
    // Built with the length, not up to a NUL. A NULL column also reads as an empty string, so
    // where the difference matters ask IsNull first.
    std::string Text(int row, int col) const {
        return std::string(PQgetvalue(r_, row, col),
                           static_cast<size_t>(PQgetlength(r_, row, col)));
    }
    // std::stoll throws on empty text, so a column that may be NULL has to be tested with IsNull
    // before, and the row must exist.
    int64_t Int(int row, int col) const { return std::stoll(Text(row, col)); }
    bool IsNull(int row, int col) const { return PQgetisnull(r_, row, col); }
    PGresult* get() const { return r_; }

private:
    PGresult* r_;
};

// Thrown by PgConn for SQLSTATE 23505. It is no StoreError on purpose of type: a catch of
// StoreError does not take it. SetDisplayName reads it as a taken name, while LoginWith and Tx
// turn it into a StoreError.
struct UniqueViolation {};

std::string Trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

class PgConn {
public:
    explicit PgConn(const std::string& url) : c_(PQconnectdb(url.c_str())) {
        if (PQstatus(c_) != CONNECTION_OK) {
            // The message belongs to the connection, so it is copied before PQfinish. A failed
            // connection still has to be finished, and the destructor does not run for a
            // constructor that throws.
            std::string why = PQerrorMessage(c_);
            PQfinish(c_);
            c_ = nullptr;
            throw StoreError("cannot reach the PostgreSQL store: " + Trim(why));
        }
        // Keeps the server's NOTICE messages quiet, such as the one CREATE TABLE IF NOT EXISTS
        // sends at each start after the first.
        Exec("SET client_min_messages = warning");
    }
    ~PgConn() {
        if (c_) PQfinish(c_);
    }
    PgConn(const PgConn&) = delete;
    PgConn& operator=(const PgConn&) = delete;
    // Asked by Loan when a connection comes back: one that has dropped, or is stuck in pipeline
    // mode, is closed instead of pooled.
    bool Ok() const { return !broken_ && PQstatus(c_) == CONNECTION_OK; }

    // Opens a transaction. The BEGIN is not sent on its own: it travels with the transaction's
    // first statement, in one round trip.
    void Begin(const char* begin = "BEGIN") { begin_ = begin; }
    // Ends it; a transaction that ran no statement never reached the server.
    void Commit() { End("COMMIT"); }
    void Rollback() { End("ROLLBACK"); }

    // Runs one statement; a unique violation throws UniqueViolation, any other failure
    // StoreError (with the server's message, which names no value). Every value travels as a
    // parameter, never inside the SQL text. Each statement is prepared once per connection, so
    // the database parses and plans it once, not per call.
    Result Exec(const char* sql, const std::vector<Param>& params = {}) {
        // These arrays point into params without copying, so params must stay unchanged until the
        // statement is sent; the caller's argument lives through the whole call.
        std::vector<const char*> values;
        std::vector<int> lengths, formats;
        for (auto& p : params) {
            // A text parameter travels up to its first NUL: the rest would silently go, and the
            // value would be another one (another key, another name).
            if (!p.binary && p.value.find('\0') != std::string::npos)
                throw StoreError("store: a text value holds a NUL character");
            values.push_back(p.value.data());
            lengths.push_back(static_cast<int>(p.value.size()));
            formats.push_back(p.binary ? 1 : 0);
        }
        // Has to come before pipeline mode, where libpq does not allow the blocking PQprepare. If
        // preparing fails, begin_ is still set, so the Rollback that follows knows that no
        // transaction reached the server. The reference stays good, as an unordered_map does not
        // move its elements.
        const std::string& name = Prepared(sql, static_cast<int>(params.size()));
        int n = static_cast<int>(params.size());
        if (!begin_) {
            // The final 0 asks for results in text form. That is why numbers go through stoll,
            // booleans read "t" or "f", and BYTEA columns need Unescape.
            Result r(PQexecPrepared(c_, name.c_str(), n, values.data(), lengths.data(),
                                    formats.data(), 0));
            return Checked(std::move(r));
        }
        const char* begin = begin_;
        // Cleared before anything is sent: from now on the server may have a transaction open, so
        // End() must really send COMMIT or ROLLBACK.
        begin_ = nullptr;
        // BEGIN and the statement in one pipeline: both results, then the sync point.
        if (!PQenterPipelineMode(c_)) throw Lost();
        // BEGIN goes through PQsendQueryParams although it has no parameters, because PQsendQuery
        // is not allowed in pipeline mode. The && chain stops at the first call that fails, and
        // then no result is waited for.
        bool sent = PQsendQueryParams(c_, begin, 0, nullptr, nullptr, nullptr, nullptr, 0) &&
                    PQsendQueryPrepared(c_, name.c_str(), n, values.data(), lengths.data(),
                                        formats.data(), 0) &&
                    PQpipelineSync(c_);
        std::optional<Result> first, second;
        if (sent) {
            // Results arrive in the order of sending: BEGIN's, then the statement's. Neither is
            // checked yet, since a throw at this point would leave the pipeline undrained.
            first.emplace(Next());
            second.emplace(Next());
        }
        // Drain up to the sync point whatever happened, so the connection is usable again.
        for (int guard = 0; sent && guard < 8; ++guard) {
            // Null here only marks the end of one query's results, so the loop goes on past it. On
            // a dead connection the sync result never comes, and the bound of 8 ends the loop
            // instead.
            PGresult* r = PQgetResult(c_);
            if (!r) continue;
            bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
            PQclear(r);
            if (sync) break;
        }
        if (!PQexitPipelineMode(c_)) broken_ = true;  // never handed out again
        if (!sent || !first || !first->get() || !second->get()) throw Lost();
        // BEGIN is checked first: had it failed, the statement would only report an aborted
        // pipeline, and the real cause would be lost.
        Checked(std::move(*first));
        return Checked(std::move(*second));
    }

    // A script of several statements without parameters (the migrations).
    void Script(const char* sql) {
        // PQexec takes several statements in one string, which a prepared statement cannot. It
        // stops at the first that fails and returns the last result, so one status check covers
        // the script. A transaction opened with Begin() and not yet sent would not be sent by this
        // call.
        Result r(PQexec(c_, sql));
        auto status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            throw StoreError("store: migration: " + Trim(PQerrorMessage(c_)));
    }

private:
    // For failures that leave no result to look into, such as a dropped connection; the text then
    // comes from the connection itself.
    StoreError Lost() const { return StoreError("store: " + Trim(PQerrorMessage(c_))); }

    // The next result of a pipeline, and the end-of-query marker that follows it.
    Result Next() {
        Result r(PQgetResult(c_));
        if (r.get()) {
            PGresult* end = PQgetResult(c_);
            if (end) PQclear(end);
        }
        return r;
    }

    // Owns the result while checking it, so it is freed on a throw and handed on otherwise.
    // TUPLES_OK also covers a query that found no rows. libpq accepts a null result here: its
    // status is a fatal error and its fields are null, which leads to the connection's message.
    Result Checked(Result r) {
        auto status = PQresultStatus(r.get());
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return r;
        const char* state = PQresultErrorField(r.get(), PG_DIAG_SQLSTATE);
        if (state && std::string(state) == "23505") throw UniqueViolation{};
        // The primary message alone is used, because the server's DETAIL line can quote stored
        // values, as in "Key (...)=(...) already exists". The text lives in the result and is
        // copied into the exception before that is freed.
        const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
        throw StoreError(std::string("store: ") + (primary ? primary : Trim(PQerrorMessage(c_))));
    }

    // With begin_ still set the server has heard nothing, so forgetting it is enough: a Tx body
    // that runs no statement costs no round trip.
    void End(const char* what) {
        if (begin_) {
            begin_ = nullptr;
            return;
        }
        Exec(what);
    }

    // The map is keyed by the SQL text, and entries are never removed. The statements in use are a
    // fixed set of literals; text put together with values in it would add an entry here and on
    // the server for each new value.
    const std::string& Prepared(const char* sql, int params) {
        auto it = prepared_.find(sql);
        if (it != prepared_.end()) return it->second;
        // The first statement is "s0", the next "s1". Since the map only grows, its size is a
        // fresh number each time; a failed prepare stores nothing, so its name is free for the
        // next attempt. Prepared statements survive a ROLLBACK, so the entries stay valid through
        // failed transactions.
        std::string name = "s" + std::to_string(prepared_.size());
        // The null type list leaves the parameter types to the server, which infers them from the
        // statement.
        Result r(PQprepare(c_, name.c_str(), sql, params, nullptr));
        auto status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK) {
            const char* primary = PQresultErrorField(r.get(), PG_DIAG_MESSAGE_PRIMARY);
            throw StoreError(std::string("store: ") +
                             (primary ? primary : Trim(PQerrorMessage(c_))));
        }
        return prepared_.emplace(sql, std::move(name)).first->second;
    }

    PGconn* c_;
    const char* begin_ = nullptr;  // a transaction opened, not yet sent
    bool broken_ = false;
    std::unordered_map<std::string, std::string> prepared_;  // SQL text -> statement name
};

class PgStore final : public Store {
public:
    // The connection is pooled only after the schema is up to date. If connecting or migrating
    // fails, the exception leaves the constructor and no store exists.
    explicit PgStore(std::string url) : url_(std::move(url)) {
        auto c = std::make_unique<PgConn>(url_);
        Migrate(*c);
        free_.push_back(std::move(c));
    }

    int SchemaVersion() override {
        auto c = Take();
        // Row 0 is there without a check, because Migrate() inserts it when the table is new.
        return static_cast<int>(c->Exec("SELECT version FROM schema_version").Int(0, 0));
    }
    // Goes through the pool, so it may test an idle connection or open a new one. An idle
    // connection found dead is not given back, and a later ping gets another.
    bool Ping() override {
        try {
            auto c = Take();
            c->Exec("SELECT 1");
            return true;
        } catch (const StoreError&) {
            return false;
        }
    }

    // Tries a known identity first, in one round trip through dorvik_login. Only when that finds
    // no player does it go on to the transaction below, which repeats the lookup and may create
    // the player. Both ways end with the login recorded, old tickets dropped and the new one
    // stored.
    LoginResult LoginWith(const std::string& kind, const std::string& ident, bool create,
                          const std::string& new_player_id, const std::string& ticket_hash,
                          int64_t ticket_expires, int64_t now) override {
        {
            // The enclosing braces return this connection before Tx borrows one, so a first login
            // does not hold two at once.
            auto c = Take();
            try {
                auto known = c->Exec(
                    "SELECT player, previous, dropped FROM dorvik_login($1, $2, $3, $4, $5)",
                    {P(kind), P(ident), P(now), Bytes(ticket_hash), P(ticket_expires)});
                // A function with OUT parameters gives a row even for an unknown identity, with
                // player NULL. The row count alone would not tell the two apart.
                if (known.Rows() && !known.IsNull(0, 0)) {
                    LoginResult r;
                    r.player_id = known.Text(0, 0);
                    if (!known.IsNull(0, 1)) r.previous_login = known.Int(0, 1);
                    if (!known.IsNull(0, 2)) r.dropped_tickets = HexList(known.Text(0, 2));
                    r.kind = LoginResult::Kind::LoggedIn;
                    return r;
                }
            } catch (const UniqueViolation&) {
                throw StoreError("store: unexpected duplicate");
            }
        }
        // A new identity (or one made by another server meanwhile, which this finds).
        return Tx([&](PgConn& c) {
            LoginResult r;
            auto found = c.Exec("SELECT player_id FROM identities WHERE kind = $1 AND ident = $2",
                                {P(kind), P(ident)});
            if (found.Rows()) {
                r.player_id = found.Text(0, 0);
                // The row lock makes logins of one player go one after another, so each sees the
                // login time the one before it wrote.
                auto p = c.Exec("SELECT last_login FROM players WHERE id = $1 FOR UPDATE",
                                {P(r.player_id)});
                if (p.Rows()) r.previous_login = p.Int(0, 0);
            } else {
                // Without create, an unknown identity is left as it is: r goes back with no player
                // id, and nothing has been written.
                if (!create) return r;
                c.Exec("INSERT INTO players(id, created) VALUES($1, $2)",
                       {P(new_player_id), P(now)});
                // Two servers creating the same identity at once: the second one finds the
                // first one's player instead.
                auto claimed = c.Exec(
                    "INSERT INTO identities(kind, ident, player_id) VALUES($1, $2, $3) "
                    "ON CONFLICT DO NOTHING RETURNING player_id",
                    {P(kind), P(ident), P(new_player_id)});
                // ON CONFLICT DO NOTHING waits for the other server's transaction and then returns
                // no row if that one committed. Retry rolls back the player inserted just above,
                // so no player without an identity remains. The next run finds the winner's
                // identity in its first SELECT, and its fresh r leaves newly_created unset by this
                // branch.
                if (!claimed.Rows()) throw Retry{};
                r.player_id = new_player_id;
                r.newly_created = true;
            }
            c.Exec(
                "UPDATE players SET last_login = $2, first_login = CASE first_login WHEN 0 THEN "
                "$2 ELSE first_login END WHERE id = $1",
                {P(r.player_id), P(now)});
            // Runs before the insert below: it keeps at most 15 live tickets, and the new one
            // makes 16. The dropped hashes go back to the caller, which may still remember them.
            auto dropped = c.Exec("SELECT dorvik_drop_tickets($1, $2)", {P(r.player_id), P(now)});
            if (dropped.Rows() && !dropped.IsNull(0, 0))
                r.dropped_tickets = HexList(dropped.Text(0, 0));
            c.Exec("INSERT INTO tickets(hash, player_id, expires) VALUES($1, $2, $3)",
                   {Bytes(ticket_hash), P(r.player_id), P(ticket_expires)});
            r.kind = LoginResult::Kind::LoggedIn;
            return r;
        });
    }

    // Returns the row whether or not it has expired; comparing expires with the clock is left to
    // the caller.
    std::optional<TicketRow> FindTicket(const std::string& hash) override {
        auto c = Take();
        auto r = c->Exec("SELECT player_id, expires FROM tickets WHERE hash = $1", {Bytes(hash)});
        if (!r.Rows()) return std::nullopt;
        return TicketRow{r.Text(0, 0), r.Int(0, 1)};
    }

    std::optional<AccountRow> GetAccount(const std::string& id) override {
        auto c = Take();
        auto r = c->Exec(
            "SELECT created, first_login, last_login, display_name FROM players WHERE id = $1",
            {P(id)});
        if (!r.Rows()) return std::nullopt;
        // A player who has not chosen a name has NULL there, which becomes an empty string.
        return AccountRow{id, r.Int(0, 0), r.Int(0, 1), r.Int(0, 2),
                          r.IsNull(0, 3) ? "" : r.Text(0, 3)};
    }

    std::map<std::string, std::string> Identities(const std::string& id) override {
        auto c = Take();
        auto r = c->Exec("SELECT kind, ident FROM identities WHERE player_id = $1", {P(id)});
        std::map<std::string, std::string> out;
        for (int i = 0; i < r.Rows(); ++i) out[r.Text(i, 0)] = r.Text(i, 1);
        return out;
    }

    // There are three outcomes: an identity that is already the player's own is left alone,
    // another player's is taken only with force, and a free one is linked. FOR UPDATE holds an
    // existing owner's row to the end of the transaction; with no row there is nothing to lock,
    // and the primary key decides between two inserts.
    LinkResult LinkIdentity(const std::string& id, const std::string& kind,
                            const std::string& ident, bool force) override {
        return Tx([&](PgConn& c) {
            auto owner =
                c.Exec("SELECT player_id FROM identities WHERE kind = $1 AND ident = $2 FOR UPDATE",
                       {P(kind), P(ident)});
            if (owner.Rows() && owner.Text(0, 0) == id) return LinkResult::Ok;
            if (owner.Rows() && !force) return LinkResult::ClaimedByOther;
            // Removes two things in one go: the other player's claim to this identity, and the
            // player's own earlier identity of the same kind. The insert then leaves the player
            // with one identity of that kind.
            c.Exec(
                "DELETE FROM identities WHERE (kind = $1 AND ident = $2) OR (kind = $1 AND "
                "player_id = $3)",
                {P(kind), P(ident), P(id)});
            c.Exec("INSERT INTO identities(kind, ident, player_id) VALUES($1, $2, $3)",
                   {P(kind), P(ident), P(id)});
            return LinkResult::Ok;
        });
    }

    // No lookup goes first: the UNIQUE constraint on display_name decides, so two servers giving
    // out the same name at once cannot both succeed.
    NameResult SetDisplayName(const std::string& id, const std::string& name) override {
        auto c = Take();
        try {
            c->Exec("UPDATE players SET display_name = $2 WHERE id = $1", {P(id), P(name)});
        } catch (const UniqueViolation&) {
            return NameResult::Taken;
        }
        return NameResult::Ok;
    }

    std::optional<std::string> FindByDisplayName(const std::string& name) override {
        auto c = Take();
        auto r = c->Exec("SELECT id FROM players WHERE display_name = $1", {P(name)});
        if (!r.Rows()) return std::nullopt;
        return r.Text(0, 0);
    }

    std::map<std::string, std::string> DisplayNames(const std::vector<std::string>& ids) override {
        std::map<std::string, std::string> out;
        // Saves the round trip. Otherwise ids that have no player or no name are simply absent
        // from the map.
        if (ids.empty()) return out;
        auto c = Take();
        auto r = c->Exec(
            "SELECT id, display_name FROM players WHERE id IN (SELECT "
            "json_array_elements_text($1::json)) AND display_name IS NOT NULL",
            {P(ListText(ids))});
        for (int i = 0; i < r.Rows(); ++i) out[r.Text(i, 0)] = r.Text(i, 1);
        return out;
    }

    std::vector<UserDataRow> GetUserData(const std::string& id,
                                         const std::vector<std::string>& keys, bool public_only,
                                         int64_t* data_version) override {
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

    std::vector<StatRow> UpdateStatistics(const std::string& id,
                                          const std::vector<StatUpdate>& updates,
                                          int64_t now) override {
        auto one = [&](PgConn& c, const StatUpdate& u) {
            // The function computes Aggregate() in SQL, taking the enumeration's number.
            const int64_t agg = static_cast<int64_t>(u.aggregation);
            // Example for a sum: 2147483600 stored and 100 posted are clamped to 2147483647, with
            // changed true and a new seq. Posting 100 again leaves the value as it is, so changed
            // is false and seq stays. An unchanged value thus keeps its place among ties.
            auto r = c.Exec(
                "SELECT value, seq, changed FROM dorvik_update_statistic($1, $2, $3, $4, $5)",
                {P(id), P(u.name), P(int64_t{u.value}), P(agg), P(now)});
            // A boolean in text form is "t" or "f". The value fits 32 bits because the SQL
            // function returns an INTEGER.
            return StatRow{u.name, static_cast<int32_t>(r.Int(0, 0)), r.Int(0, 1),
                           r.Text(0, 2) == "t"};
        };
        // One statistic (the common post) is one statement, its own transaction; several are
        // written together or not at all.
        if (updates.size() == 1) {
            auto c = Take();
            return {one(*c, updates[0])};
        }
        // With no updates at all the body runs no statement, so nothing reaches the server and the
        // list comes back empty.
        return Tx([&](PgConn& c) {
            std::vector<StatRow> out;
            for (auto& u : updates) out.push_back(one(c, u));
            return out;
        });
    }

    std::vector<StatRow> PlayerStatistics(const std::string& id) override {
        auto c = Take();
        auto r = c->Exec(
            "SELECT name, value, seq FROM statistics WHERE player_id = $1 ORDER BY name", {P(id)});
        std::vector<StatRow> out;
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back({r.Text(i, 0), static_cast<int32_t>(r.Int(i, 1)), r.Int(i, 2)});
        return out;
    }

    void ScanStatistics(const std::function<void(const std::string&, const std::string&, int32_t,
                                                 int64_t)>& row) override {
        // In slices by key, so a big table never sits whole in one result.
        auto c = Take();
        // Empty strings sort before any other text, so the first slice starts at the lowest key.
        std::string last_name, last_player;
        for (;;) {
            // Continues after the last key seen instead of using OFFSET, so each slice starts from
            // the primary key's index. 120000 rows come as 50000, 50000 and 20000; the fourth
            // query is empty and ends the loop. The slices are separate statements, so rows
            // written meanwhile may or may not be included, but no key comes twice.
            auto r = c->Exec(
                "SELECT name, player_id, value, seq FROM statistics WHERE (name, player_id) > "
                "($1, $2) ORDER BY name, player_id LIMIT 50000",
                {P(last_name), P(last_player)});
            if (!r.Rows()) break;
            // The callback runs while this connection is borrowed. If it calls the store, that
            // call gets a connection of its own.
            for (int i = 0; i < r.Rows(); ++i)
                row(r.Text(i, 0), r.Text(i, 1), static_cast<int32_t>(r.Int(i, 2)), r.Int(i, 3));
            last_name = r.Text(r.Rows() - 1, 0);
            last_player = r.Text(r.Rows() - 1, 1);
        }
    }

    std::vector<std::pair<std::string, StatRow>> TopStatistics(const std::string& name,
                                                               int top) override {
        auto c = Take();
        // Higher values come first; among equal ones the lower seq, meaning the value reached
        // earlier, and last the id, which makes the order complete.
        auto r = c->Exec(
            "SELECT player_id, value, seq FROM statistics WHERE name = $1 ORDER BY value DESC, "
            "seq, player_id LIMIT $2",
            {P(name), P(int64_t{top})});
        std::vector<std::pair<std::string, StatRow>> out;
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back({r.Text(i, 0), {name, static_cast<int32_t>(r.Int(i, 1)), r.Int(i, 2)}});
        return out;
    }

    std::map<std::string, std::string> TitleData(const std::vector<std::string>& keys) override {
        auto c = Take();
        // No keys means the whole table, not an empty answer. Asked keys that do not exist are
        // missing from the map.
        auto r = keys.empty() ? c->Exec("SELECT key, value FROM title_data")
                              : c->Exec(
                                    "SELECT key, value FROM title_data WHERE key IN (SELECT "
                                    "json_array_elements_text($1::json))",
                                    {P(ListText(keys))});
        std::map<std::string, std::string> out;
        for (int i = 0; i < r.Rows(); ++i) out[r.Text(i, 0)] = r.Text(i, 1);
        return out;
    }

    void SetTitleData(const std::string& key, const std::optional<std::string>& value) override {
        auto c = Take();
        // Only a missing value deletes the key; an empty string is stored like any other.
        if (value)
            c->Exec(
                "INSERT INTO title_data(key, value) VALUES($1, $2) ON CONFLICT(key) DO UPDATE SET "
                "value = excluded.value",
                {P(key), P(*value)});
        else
            c->Exec("DELETE FROM title_data WHERE key = $1", {P(key)});
    }

    std::vector<NewsRow> News(int count) override {
        auto c = Take();
        // A count of zero or less asks for all news, sent as the largest 64-bit number so that one
        // statement serves both cases. Items with equal timestamps come newest id first.
        auto r = c->Exec(
            "SELECT id, timestamp, title, body FROM news ORDER BY timestamp DESC, id DESC LIMIT "
            "$1",
            {P(count <= 0 ? INT64_MAX : int64_t{count})});
        std::vector<NewsRow> out;
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back({r.Int(i, 0), r.Int(i, 1), r.Text(i, 2), r.Text(i, 3)});
        return out;
    }

    int64_t AddNews(int64_t timestamp, const std::string& title, const std::string& body) override {
        auto c = Take();
        return c
            ->Exec("INSERT INTO news(timestamp, title, body) VALUES($1, $2, $3) RETURNING id",
                   {P(timestamp), P(title), P(body)})
            .Int(0, 0);
    }

    bool RemoveNews(int64_t id) override {
        auto c = Take();
        // Result offers no affected-row count, so RETURNING makes the statement yield a row for
        // each one it touched. Other methods here tell "done" from "nothing there" the same way.
        return c->Exec("DELETE FROM news WHERE id = $1 RETURNING id", {P(id)}).Rows() > 0;
    }

    void AddCouponItem(const std::string& code, const std::string& item) override {
        // The insert makes sure there is a row to lock; FOR UPDATE then makes two additions run
        // one after the other, so neither overwrites the other's list. Items are not deduplicated:
        // adding "a" to ["a"] gives ["a","a"]. The 0 is returned only because Tx keeps the body's
        // result in a variable, which cannot be void.
        Tx([&](PgConn& c) {
            c.Exec("INSERT INTO coupons(code, items) VALUES($1, '[]') ON CONFLICT DO NOTHING",
                   {P(code)});
            auto r = c.Exec("SELECT items FROM coupons WHERE code = $1 FOR UPDATE", {P(code)});
            auto items = ParseList(r.Text(0, 0));
            items.push_back(item);
            c.Exec("UPDATE coupons SET items = $2 WHERE code = $1", {P(code), P(ListText(items))});
            return 0;
        });
    }

    void SetCoupon(const std::string& code, const std::vector<std::string>& items) override {
        auto c = Take();
        // Replaces the item list as a whole. Redemptions are in their own table and stay, so a
        // player who has redeemed the code cannot redeem it again for the new items.
        c->Exec(
            "INSERT INTO coupons(code, items) VALUES($1, $2) ON CONFLICT(code) DO UPDATE SET "
            "items = excluded.items",
            {P(code), P(ListText(items))});
    }

    std::vector<CouponRow> Coupons() override {
        auto c = Take();
        auto r = c->Exec(
            "SELECT c.code, c.items, (SELECT COUNT(*) FROM redemptions r WHERE r.code = c.code) "
            "FROM coupons c ORDER BY c.code");
        std::vector<CouponRow> out;
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back({r.Text(i, 0), ParseList(r.Text(i, 1)), r.Int(i, 2)});
        return out;
    }

    std::vector<RedemptionRow> Redemptions(const std::string& id) override {
        auto c = Take();
        auto r = c->Exec(
            "SELECT r.code, r.at, c.items FROM redemptions r JOIN coupons c ON c.code = r.code "
            "WHERE r.player_id = $1 ORDER BY r.at, r.code",
            {P(id)});
        std::vector<RedemptionRow> out;
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back({r.Text(i, 0), r.Int(i, 1), ParseList(r.Text(i, 2))});
        return out;
    }

    RedeemResult RedeemCoupon(const std::string& code, const std::string& id, int64_t now,
                              std::vector<std::string>* items) override {
        // The items are filled in as soon as the code exists, so also when the answer is Already;
        // the caller must go by the result before granting anything.
        return Tx([&](PgConn& c) {
            auto r = c.Exec("SELECT items FROM coupons WHERE code = $1", {P(code)});
            if (!r.Rows()) return RedeemResult::NotFound;
            *items = ParseList(r.Text(0, 0));
            // The primary key decides, also between servers: only one insert gets its row.
            auto won = c.Exec(
                "INSERT INTO redemptions(code, player_id, at) VALUES($1, $2, $3) ON CONFLICT DO "
                "NOTHING RETURNING 1",
                {P(code), P(id), P(now)});
            return won.Rows() ? RedeemResult::Ok : RedeemResult::Already;
        });
    }

    void SetContent(const std::string& key, const std::string& data,
                    const std::string& content_type) override {
        auto c = Take();
        c->Exec(
            "INSERT INTO content(key, data, content_type) VALUES($1, $2, $3) ON CONFLICT(key) DO "
            "UPDATE SET data = excluded.data, content_type = excluded.content_type",
            {P(key), Bytes(data), P(content_type)});
    }

    std::optional<std::pair<std::string, std::string>> GetContent(const std::string& key) override {
        auto c = Take();
        auto r = c->Exec("SELECT data, content_type FROM content WHERE key = $1", {P(key)});
        if (!r.Rows()) return std::nullopt;
        // The stored bytes arrive as hexadecimal text because Exec asks for text results; the
        // content type needs no decoding.
        return std::pair{Unescape(r.Text(0, 0)), r.Text(0, 1)};
    }

    std::vector<std::string> ContentKeys() override {
        auto c = Take();
        auto r = c->Exec("SELECT key FROM content ORDER BY key");
        std::vector<std::string> out;
        for (int i = 0; i < r.Rows(); ++i) out.push_back(r.Text(i, 0));
        return out;
    }

    std::optional<std::string> Meta(const std::string& key) override {
        auto c = Take();
        auto r = c->Exec("SELECT value FROM meta WHERE key = $1", {P(key)});
        if (!r.Rows()) return std::nullopt;
        return r.Text(0, 0);
    }

    void SetMeta(const std::string& key, const std::string& value) override {
        auto c = Take();
        c->Exec(
            "INSERT INTO meta(key, value) VALUES($1, $2) ON CONFLICT(key) DO UPDATE SET value = "
            "excluded.value",
            {P(key), P(value)});
    }

    int64_t Revision() override {
        auto m = Meta("revision");
        // Until the first BumpRevision() there is no row, which counts as revision 0.
        return m ? std::stoll(*m) : 0;
    }

    void BumpRevision() override {
        auto c = Take();
        // The addition happens inside the database under the row's lock, so two servers bumping at
        // once raise it by two. The value is kept as text and cast both ways: "9" becomes 10 and
        // then "10", not a string comparison or append.
        c->Exec(
            "INSERT INTO meta(key, value) VALUES('revision', '1') ON CONFLICT(key) DO UPDATE SET "
            "value = (meta.value::bigint + 1)::text");
    }

    FriendResult AddFriend(const std::string& id, const std::string& friend_id,
                           int64_t now) override {
        auto c = Take();
        // Adds one direction only: friend_id is on player_id's list, not the other way round. A
        // repeated call changes nothing and answers Already.
        auto r = c->Exec(
            "INSERT INTO friends(player_id, friend_id, created) VALUES($1, $2, $3) ON CONFLICT "
            "DO NOTHING RETURNING 1",
            {P(id), P(friend_id), P(now)});
        return r.Rows() ? FriendResult::Ok : FriendResult::Already;
    }

    FriendResult RemoveFriend(const std::string& id, const std::string& friend_id) override {
        auto c = Take();
        auto r = c->Exec("DELETE FROM friends WHERE player_id = $1 AND friend_id = $2 RETURNING 1",
                         {P(id), P(friend_id)});
        return r.Rows() ? FriendResult::Ok : FriendResult::NotFriend;
    }

    FriendResult SetFriendTags(const std::string& id, const std::string& friend_id,
                               const std::vector<std::string>& tags) override {
        auto c = Take();
        auto r = c->Exec(
            "UPDATE friends SET tags = $3 WHERE player_id = $1 AND friend_id = $2 RETURNING 1",
            {P(id), P(friend_id), P(ListText(tags))});
        return r.Rows() ? FriendResult::Ok : FriendResult::NotFriend;
    }

    std::vector<FriendRow> Friends(const std::string& id) override {
        auto c = Take();
        // The LEFT JOIN keeps friends without a player row or a display name; both show an empty
        // name. Order is that of adding, with the id settling equal times.
        auto r = c->Exec(
            "SELECT f.friend_id, p.display_name, f.tags FROM friends f LEFT JOIN players p ON "
            "p.id = f.friend_id WHERE f.player_id = $1 ORDER BY f.created, f.friend_id",
            {P(id)});
        std::vector<FriendRow> out;
        for (int i = 0; i < r.Rows(); ++i)
            out.push_back(
                {r.Text(i, 0), r.IsNull(i, 1) ? "" : r.Text(i, 1), ParseList(r.Text(i, 2))});
        return out;
    }

    void WriteEvent(const std::string& event_id, const std::string& id, const std::string& name,
                    const std::string& body, int64_t now) override {
        auto c = Take();
        c->Exec("INSERT INTO events(id, player_id, name, body, at) VALUES($1, $2, $3, $4, $5)",
                {P(event_id), P(id), P(name), P(body), P(now)});
    }

    std::unique_ptr<RankIndex> SharedRanks() override;

private:
    // One kind of player data, read and written alike (GetUserData, GetReadOnlyData).
    std::vector<UserDataRow> ReadData(const DataSql& sql, const std::string& id,
                                      const std::vector<std::string>& keys, bool public_only,
                                      int64_t* data_version) {
        // One statement: the version and the rows from one snapshot, in one round trip. The
        // version comes as a row of its own when the player has no (matching) data.
        auto c = Take();
        // The choice goes by the caller's list, before WithoutNul shortens it. If keys with a NUL
        // were the only ones asked for, "[]" is sent and matches nothing; testing the shortened
        // list would return all the player's data.
        auto r = keys.empty() ? c->Exec(sql.all, {P(id)})
                              : c->Exec(sql.some, {P(id), P(ListText(WithoutNul(keys)))});
        *data_version = r.Rows() ? r.Int(0, 0) : 0;
        std::vector<UserDataRow> out;
        for (int i = 0; i < r.Rows(); ++i) {
            // A NULL key marks the row that carries just the version, when no data row matched.
            if (r.IsNull(i, 1)) continue;
            auto perm = r.Int(i, 3) ? Permission::Public : Permission::Private;
            // Filtered here and not in SQL, so the version is reported even when no row is left to
            // show.
            if (public_only && perm != Permission::Public) continue;
            out.push_back({r.Text(i, 1), r.Text(i, 2), perm, r.Int(i, 4)});
        }
        return out;
    }

    int64_t WriteData(const DataSql& sql, const std::string& id, const UserDataWrite& w,
                      int64_t now) {
        // One statement, so one round trip and an implicit transaction. A key both set and
        // removed ends removed, as if the sets ran first: it is left out of the sets, which keeps
        // each row written once in the statement.
        std::set<std::string> removed(w.remove.begin(), w.remove.end());
        // With a and b to set and b to remove, the object sent holds a alone and the removal list
        // is ["b"]. PostgreSQL does not support changing one row twice in a single statement, so
        // the overlap has to be resolved before sending.
        json set = json::object();
        for (auto& [key, value] : w.set)
            if (!removed.count(key)) set[key] = value;
        std::vector<std::string> remove(removed.begin(), removed.end());
        auto c = Take();
        // The counts in the last step make the data rows be written before the player's row is
        // locked: the order in which every writer takes both.
        auto v = c->Exec(sql.write, {P(id), P(set.dump()), P(static_cast<int64_t>(w.permission)),
                                     P(now), P(ListText(remove))});
        // No row means the player does not exist, as the version is raised on the player's row;
        // that answers 0.
        return v.Rows() ? v.Int(0, 0) : int64_t{0};
    }
    friend class PgRanks;
    // Thrown by a Tx body to have its work rolled back and run again.
    struct Retry {};

    // Holds a borrowed connection and returns it when destroyed, also when an exception passes. It
    // keeps a plain pointer to the store, so it must not outlive it.
    class Loan {
    public:
        Loan(PgStore& s, std::unique_ptr<PgConn> c) : s_(&s), c_(std::move(c)) {}
        Loan(Loan&&) = default;
        ~Loan() {
            // c_ is null in a Loan that was moved from. A connection that is no longer usable is
            // not returned; the unique_ptr closes it.
            if (c_ && c_->Ok()) s_->Give(std::move(c_));
        }
        PgConn* operator->() { return c_.get(); }
        PgConn& operator*() { return *c_; }

    private:
        PgStore* s_;
        std::unique_ptr<PgConn> c_;
    };

    // Hands out the most recently returned connection, or opens a new one when none is idle. It
    // never waits for a connection in use, so a thread that already holds one can take another
    // without a deadlock. A pooled connection is not tested first: if it has died, the first
    // statement on it fails.
    Loan Take() {
        {
            std::lock_guard lock(mu_);
            if (!free_.empty()) {
                auto c = std::move(free_.back());
                free_.pop_back();
                return Loan(*this, std::move(c));
            }
        }
        // Outside the lock, so a slow connect does not hold up threads that could take or return a
        // pooled connection.
        return Loan(*this, std::make_unique<PgConn>(url_));
    }
    void Give(std::unique_ptr<PgConn> c) {
        std::lock_guard lock(mu_);
        // The limit is on idle connections, not on those in use: with 64 waiting, the next one
        // returned is closed.
        if (free_.size() < 64) free_.push_back(std::move(c));
    }

    // One transaction; a serialisation clash or a lost identity race runs it again.
    template <class F>
    auto Tx(F&& fn, const char* begin = "BEGIN") -> decltype(fn(std::declval<PgConn&>())) {
        // Only Retry leads to another run, and there are at most four: attempts 0 to 3, where a
        // Retry in the last becomes a StoreError. Because fn may run more than once, it must build
        // its result anew each time and have no lasting effects outside the database.
        for (int attempt = 0;; ++attempt) {
            auto c = Take();
            c->Begin(begin);
            try {
                auto result = fn(*c);
                // Inside the try, so a failed COMMIT is handled like a failed statement and no
                // result is returned for work that was not confirmed.
                c->Commit();
                return result;
            } catch (const Retry&) {
                // The rollback must come before the Loan ends: the connection goes back to the
                // pool, and the next borrower must not find a transaction open on it.
                c->Rollback();
                if (attempt >= 3) throw StoreError("store: a write kept losing its race");
            } catch (const UniqueViolation&) {
                c->Rollback();
                throw StoreError("store: unexpected duplicate");
            } catch (...) {
                try {
                    // On a dead connection this rollback fails too. That second error is dropped
                    // so that the caller gets the first, which says what went wrong.
                    c->Rollback();
                } catch (...) {
                }
                throw;
            }
        }
    }

    // For "\x4142", i starts at 2, past the prefix: 4 << 4 | 1 is 0x41 and 4 << 4 | 2 is 0x42, so
    // the result is "AB". Text without the prefix gives an empty string.
    static std::string Unescape(const std::string& hex) {
        // bytea in text form: "\x" and two hex digits per byte.
        std::string out;
        if (hex.size() < 2 || hex[0] != '\\' || hex[1] != 'x') return out;
        auto digit = [](char ch) { return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10; };
        for (size_t i = 2; i + 1 < hex.size(); i += 2)
            out.push_back(static_cast<char>(digit(hex[i]) << 4 | digit(hex[i + 1])));
        return out;
    }

    // Brings the database to this program's schema in one transaction. PostgreSQL rolls back table
    // and function definitions like data, so a step that fails leaves the old schema and the old
    // version number together.
    void Migrate(PgConn& c) {
        c.Exec("BEGIN");
        try {
            // A second server starting at the same moment waits here until the first commits, then
            // reads the version the first one wrote and has nothing left to do. The lock belongs
            // to the transaction, so COMMIT or ROLLBACK releases it. It comes before the CREATE
            // TABLE, which two sessions could otherwise run at once.
            c.Exec("SELECT pg_advisory_xact_lock($1)", {P(kMigrationLock)});
            c.Exec("CREATE TABLE IF NOT EXISTS schema_version(version INTEGER NOT NULL)");
            auto v = c.Exec("SELECT version FROM schema_version");
            int version = v.Rows() ? static_cast<int>(v.Int(0, 0)) : 0;
            // The table is to hold exactly one row; the UPDATE below has no WHERE clause and
            // relies on that.
            if (!v.Rows()) c.Exec("INSERT INTO schema_version VALUES(0)");
            if (version < 0)
                throw StoreError("the PostgreSQL store is damaged: schema version " +
                                 std::to_string(version));
            // A newer program has already changed this schema, and the steps only go upwards, so
            // starting is refused before anything is written.
            if (version > kPgSchemaVersion)
                throw StoreError("the PostgreSQL store has schema version " +
                                 std::to_string(version) + ", newer than this program's " +
                                 std::to_string(kPgSchemaVersion));
            // From version 2, this runs entries 2 and 3 and records 3, then 4. At version 4 the
            // loop does not run.
            for (int i = version; i < kPgSchemaVersion; ++i) {
                c.Script(kPgMigrations[i]);
                c.Exec("UPDATE schema_version SET version = $1", {P(int64_t{i + 1})});
            }
            c.Exec("COMMIT");
        } catch (...) {
            try {
                c.Exec("ROLLBACK");
            } catch (...) {
            }
            throw;
        }
    }

    std::string url_;
    // Guards free_ alone. A connection taken out belongs to one Loan, so its statements run
    // without this lock.
    std::mutex mu_;
    std::vector<std::unique_ptr<PgConn>> free_;
};

// Ranks straight from the statistics_rank index (name, value DESC, seq), so every server on the
// database answers the same at once: a rank is the count of rows before the player's in index
// order, a page an index range. Counting costs time in the rank, which is why a big title puts
// its boards in Redis; this is the exact answer that needs nothing more than the database.
class PgRanks final : public RankIndex {
public:
    explicit PgRanks(PgStore& store) : s_(store) {}

    void Load(Store&) override {}
    void Set(const std::string&, uint64_t, int32_t, int64_t) override {}  // the row is stored

    // Ranks count from 0, so the leader gets 0; nullopt means the player has no value for the
    // statistic.
    std::optional<size_t> Rank(const std::string& statistic, uint64_t player) override {
        auto c = s_.Take();
        return RankOn(*c, statistic, FormatPlayerId(player));
    }

    std::vector<RankEntry> Range(const std::string& statistic, size_t start,
                                 size_t count) override {
        auto c = s_.Take();
        return RangeOn(*c, statistic, start, count);
    }

    std::vector<RankEntry> Around(const std::string& statistic, uint64_t player, size_t count,
                                  size_t* start) override {
        *start = 0;
        // One snapshot for the rank and the page.
        return s_.Tx(
            [&](PgConn& c) -> std::vector<RankEntry> {
                auto rank = RankOn(c, statistic, FormatPlayerId(player));
                if (!rank) return {};
                // Puts the player in the middle: rank 10 with count 5 starts at 10 - 2 = 8 and
                // shows 8 to 12. For rank 1 the subtraction would wrap below zero, as size_t is
                // unsigned, so the page starts at 0.
                size_t first = *rank > count / 2 ? *rank - count / 2 : 0;
                auto page = RangeOn(c, statistic, first, count);
                // A short page means the board ended. With 12 rows, rank 11 and count 5, the first
                // try starts at 9 and gets 3 rows; 9 + 3 = 12 is the board's size, so the page is
                // read again from 12 - 5 = 7 and shows 7 to 11. A board smaller than count starts
                // at 0.
                if (page.size() < count && first > 0) {
                    // Near the bottom: the page ends with the board's last row.
                    size_t size = first + page.size();
                    first = size > count ? size - count : 0;
                    page = RangeOn(c, statistic, first, count);
                }
                *start = first;
                return page;
            },
            "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    }

    std::vector<RankEntry> Among(const std::string& statistic,
                                 const std::vector<uint64_t>& players) override {
        // Players without a value for the statistic are left out. The order is the board's, but a
        // place in this list is a rank among the given players only.
        std::vector<std::string> ids;
        for (uint64_t p : players) ids.push_back(FormatPlayerId(p));
        auto c = s_.Take();
        auto r = c->Exec(
            "SELECT DISTINCT player_id, value, seq FROM statistics WHERE name = $1 AND player_id "
            "IN (SELECT json_array_elements_text($2::json)) ORDER BY value DESC, seq, player_id",
            {P(statistic), P(ListText(ids))});
        return Entries(r);
    }

private:
    static std::optional<size_t> RankOn(PgConn& c, const std::string& statistic,
                                        const std::string& id) {
        // Adds the rows with a higher value to those with the same value and a lower seq. With 90
        // (seq 5), 80 (seq 2) and 80 (seq 7), the last has 1 + 1 = 2 rows before it. The order
        // must stay the one RangeOn sorts by, or Around would cut its page in the wrong place.
        auto r = c.Exec(
            "SELECT (SELECT count(*) FROM statistics s WHERE s.name = t.name AND s.value > "
            "t.value) + (SELECT count(*) FROM statistics s WHERE s.name = t.name AND s.value = "
            "t.value AND s.seq < t.seq) FROM statistics t WHERE t.name = $1 AND t.player_id = $2",
            {P(statistic), P(id)});
        if (!r.Rows()) return std::nullopt;
        return static_cast<size_t>(r.Int(0, 0));
    }
    static std::vector<RankEntry> RangeOn(PgConn& c, const std::string& statistic, size_t start,
                                          size_t count) {
        // An empty page needs no query.
        if (count == 0) return {};
        auto r = c.Exec(
            "SELECT player_id, value, seq FROM statistics WHERE name = $1 ORDER BY value DESC, "
            "seq LIMIT $2 OFFSET $3",
            {P(statistic), P(static_cast<int64_t>(count)), P(static_cast<int64_t>(start))});
        return Entries(r);
    }
    // Expects the columns player_id, value and seq in that order. A row whose id ParsePlayerId
    // does not accept is left out, so the list can be shorter than the result.
    static std::vector<RankEntry> Entries(const Result& r) {
        std::vector<RankEntry> out;
        for (int i = 0; i < r.Rows(); ++i)
            if (auto id = ParsePlayerId(r.Text(i, 0)))
                out.push_back({static_cast<int32_t>(r.Int(i, 1)), r.Int(i, 2), *id});
        return out;
    }

    // A reference, not ownership: the store has to live longer than the index that SharedRanks()
    // hands out.
    PgStore& s_;
};

// Defined down here because make_unique needs the complete PgRanks, which in turn uses PgStore's
// private members.
std::unique_ptr<RankIndex> PgStore::SharedRanks() {
    return std::make_unique<PgRanks>(*this);
}

}  // namespace

// Connects and migrates at once, so a store that cannot be reached, or whose schema is too new,
// throws StoreError here.
std::unique_ptr<Store> OpenPgStore(const std::string& url) {
    return std::make_unique<PgStore>(url);
}

}  // namespace dorvik::server
