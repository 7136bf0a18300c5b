/*
 * Keeps leaderboards in Redis, one sorted set and one player hash for each statistic, with a
 * second index in the process as the fallback. Load fills the fallback and starts a thread; Set
 * then writes to both, while reads ask Redis first and turn to the fallback on a RedisError, which
 * includes the NOTREADY reply of a Redis whose boards are not complete. Such failures raise flags,
 * and the thread answers them by merging the store's rows into Redis. A request throttle with a
 * local counterpart uses the same kind of pool.
 */
#include "server/remote/redis_ranks.h"

#include <hiredis/hiredis.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "server/core/util.h"

namespace dorvik::server {
namespace {

// Set without expiry after a full rebuild. A Redis that lost its data lost this key too, so the
// read scripts answer NOTREADY instead of ranks from a half-filled board.
const std::string kReady = "dorvik:ranks-ready";
const std::string kRebuildLock = "dorvik:ranks-rebuild";

std::string BoardKey(const std::string& statistic) {
    return "dorvik:z:" + statistic;
}
// Maps a player to their current sorted set member. The member contains the order number, so it
// could not be found from the player alone when it has to be replaced or ranked.
std::string MemberKey(const std::string& statistic) {
    return "dorvik:h:" + statistic;
}

// Redis orders equal scores by the bytes of the member, so the fixed-width hex puts the earlier
// order number first: 255 gives "00000000000000ff", which sorts before 256 as "0000000000000100".
// Without the zero padding ties would come out in the wrong order.
std::string Member(int64_t seq, uint64_t player) {
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(seq));
    return buf + FormatPlayerId(player);
}
// Sorted sets rank upwards, so the negated value puts the highest at rank 0. Widening first keeps
// the negation of -2147483648 in range.
std::string Score(int32_t value) {
    return std::to_string(-int64_t{value});
}

// Keeps the newest row of a player: an older order number never replaces a newer one.
const std::string kSetScript = R"lua(
local old = redis.call('HGET', KEYS[2], ARGV[1])
if old then
  if tonumber(string.sub(old, 1, 16), 16) >= tonumber(string.sub(ARGV[2], 1, 16), 16) then
    return 0
  end
  redis.call('ZREM', KEYS[1], old)
end
redis.call('ZADD', KEYS[1], ARGV[3], ARGV[2])
redis.call('HSET', KEYS[2], ARGV[1], ARGV[2])
return 1
)lua";

// Lua false arrives as a nil reply, which keeps "this player has no row" apart from an error.
const std::string kRankScript = R"lua(
if redis.call('EXISTS', KEYS[3]) == 0 then return redis.error_reply('NOTREADY') end
local m = redis.call('HGET', KEYS[2], ARGV[1])
if not m then return false end
return redis.call('ZRANK', KEYS[1], m)
)lua";

const std::string kRangeScript = R"lua(
if redis.call('EXISTS', KEYS[2]) == 0 then return redis.error_reply('NOTREADY') end
return redis.call('ZRANGE', KEYS[1], ARGV[1], ARGV[2], 'WITHSCORES')
)lua";

// The rank and the page come from one atomic step, so they agree.
const std::string kAroundScript = R"lua(
if redis.call('EXISTS', KEYS[3]) == 0 then return redis.error_reply('NOTREADY') end
local m = redis.call('HGET', KEYS[2], ARGV[1])
if not m then return {} end
local rank = redis.call('ZRANK', KEYS[1], m)
local size = redis.call('ZCARD', KEYS[1])
local count = tonumber(ARGV[2])
local half = math.floor(count / 2)
local first = 0
if rank > half then first = rank - half end
if first + count > size then
  if size > count then first = size - count else first = 0 end
end
local out = {first}
if count > 0 then
  local page = redis.call('ZRANGE', KEYS[1], first, first + count - 1, 'WITHSCORES')
  for i = 1, #page do out[#out + 1] = page[i] end
end
return out
)lua";

// Returns rank, member and score for each player found, in the order of the arguments; players
// without a row are left out.
const std::string kAmongScript = R"lua(
if redis.call('EXISTS', KEYS[3]) == 0 then return redis.error_reply('NOTREADY') end
local out = {}
for i = 1, #ARGV do
  local m = redis.call('HGET', KEYS[2], ARGV[i])
  if m then
    out[#out + 1] = redis.call('ZRANK', KEYS[1], m)
    out[#out + 1] = m
    out[#out + 1] = redis.call('ZSCORE', KEYS[1], m)
  end
end
return out
)lua";

// The token is compared so that a server whose lock has expired does not delete the lock another
// server took in the meantime.
const std::string kUnlockScript = R"lua(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0
)lua";

// Only the first hit sets the expiry, so further hits do not prolong the life of the counter.
const std::string kThrottleScript = R"lua(
local n = redis.call('INCR', KEYS[1])
if n == 1 then redis.call('PEXPIRE', KEYS[1], ARGV[1]) end
return n
)lua";

std::string Text(const redisReply* r) {
    if (!r || (r->type != REDIS_REPLY_STRING && r->type != REDIS_REPLY_STATUS))
        throw RedisError("Redis: unexpected reply");
    return std::string(r->str, r->len);
}

// Reverses Member and Score: the first 16 characters are the order number, the other 16 the
// player, and a score of "-1500" becomes the value 1500. A malformed member throws RedisError, so
// a read falls back.
RankEntry Entry(const std::string& member, const std::string& score) {
    if (member.size() != 32) throw RedisError("Redis: a board member is malformed");
    RankEntry e;
    e.seq = static_cast<int64_t>(std::strtoull(member.substr(0, 16).c_str(), nullptr, 16));
    auto player = ParsePlayerId(member.substr(16));
    if (!player) throw RedisError("Redis: a board member is malformed");
    e.player = *player;
    e.value = static_cast<int32_t>(-std::strtoll(score.c_str(), nullptr, 10));
    return e;
}

// Member, score pairs from element `from` of an array reply.
std::vector<RankEntry> Entries(const redisReply* r, size_t from) {
    std::vector<RankEntry> out;
    if (!r || r->type != REDIS_REPLY_ARRAY) throw RedisError("Redis: unexpected reply");
    for (size_t i = from; i + 1 < r->elements; i += 2)
        out.push_back(Entry(Text(r->element[i]), Text(r->element[i + 1])));
    return out;
}

class RedisRanks final : public RankIndex {
public:
    RedisRanks(std::shared_ptr<RedisPool> pool, std::unique_ptr<RankIndex> fallback,
               std::function<void(const std::string&)> log)
        : pool_(std::move(pool)), fallback_(std::move(fallback)), log_(std::move(log)) {}

    // `stop_` changes under the mutex so the thread cannot miss it between its test and its wait.
    // `stopping_` is for a scan in progress, which runs without the mutex. The join comes before
    // the members the thread uses are destroyed.
    ~RedisRanks() override {
        {
            std::lock_guard lock(mu_);
            stop_ = true;
            stopping_ = true;
        }
        wake_.notify_all();
        if (rebuilder_.joinable()) rebuilder_.join();
    }

    // The fallback is filled first because it answers reads until Redis is ready. Call this once:
    // assigning to a thread that is still joinable ends the process. The store is kept by pointer
    // and must outlive this object.
    void Load(Store& store) override {
        fallback_->Load(store);
        store_ = &store;
        check_ = true;  // Redis may be empty: the rebuilder looks at once
        rebuilder_ = std::thread([this] { RebuildLoop(); });
    }

    void Set(const std::string& statistic, uint64_t player, int32_t value, int64_t seq) override {
        fallback_->Set(statistic, player, value, seq);
        try {
            pool_->Script(kSetScript, {BoardKey(statistic), MemberKey(statistic)},
                          {FormatPlayerId(player), Member(seq, player), Score(value)});
        } catch (const RedisError&) {
            // The store has the row; the boards get it back at the next rebuild.
            dirty_ = true;
            // The ready key may still exist although this row is missing from Redis, so `dirty_`
            // is what forces a merge.
            Kick();
        }
    }

    std::optional<size_t> Rank(const std::string& statistic, uint64_t player) override {
        try {
            RedisReply r =
                pool_->Script(kRankScript, {BoardKey(statistic), MemberKey(statistic), kReady},
                              {FormatPlayerId(player)});
            // The rank counts from 0. A nil reply is a valid answer and does not send the question
            // to the fallback.
            if (r.get()->type == REDIS_REPLY_INTEGER) return static_cast<size_t>(r.get()->integer);
            return std::nullopt;
        } catch (const RedisError&) {
            Kick();
            return fallback_->Rank(statistic, player);
        }
    }

    std::vector<RankEntry> Range(const std::string& statistic, size_t start,
                                 size_t count) override {
        // ZRANGE takes an inclusive end: start 20 and count 10 ask for 20 to 29. With start 0, a
        // count of 0 would give the end -1, which means the whole board.
        if (count == 0) return {};
        try {
            RedisReply r =
                pool_->Script(kRangeScript, {BoardKey(statistic), kReady},
                              {std::to_string(start), std::to_string(start + count - 1)});
            return Entries(r.get(), 0);
        } catch (const RedisError&) {
            Kick();
            return fallback_->Range(statistic, start, count);
        }
    }

    // The page is centred on the player and shifted to stay full at the end of the board. With
    // rank 50, count 10 and 53 rows, the first choice is 50 - 5 = 45; 45 + 10 passes 53, so the
    // page starts at 43 and ends at 52.
    std::vector<RankEntry> Around(const std::string& statistic, uint64_t player, size_t count,
                                  size_t* start) override {
        *start = 0;
        try {
            RedisReply r =
                pool_->Script(kAroundScript, {BoardKey(statistic), MemberKey(statistic), kReady},
                              {FormatPlayerId(player), std::to_string(count)});
            auto* a = r.get();
            if (a->type != REDIS_REPLY_ARRAY) throw RedisError("Redis: unexpected reply");
            // An empty array means the player has no row. Otherwise element 0 is the start of the
            // page and the member and score pairs follow.
            if (a->elements == 0) return {};
            *start = static_cast<size_t>(a->element[0]->integer);
            return Entries(a, 1);
        } catch (const RedisError&) {
            Kick();
            return fallback_->Around(statistic, player, count, start);
        }
    }

    std::vector<RankEntry> Among(const std::string& statistic,
                                 const std::vector<uint64_t>& players) override {
        try {
            std::vector<std::string> ids;
            for (uint64_t p : players) ids.push_back(FormatPlayerId(p));
            RedisReply r = pool_->Script(kAmongScript,
                                         {BoardKey(statistic), MemberKey(statistic), kReady}, ids);
            auto* a = r.get();
            if (a->type != REDIS_REPLY_ARRAY) throw RedisError("Redis: unexpected reply");
            std::vector<std::pair<long long, RankEntry>> found;
            for (size_t i = 0; i + 2 < a->elements; i += 3)
                found.push_back({a->element[i]->integer,
                                 Entry(Text(a->element[i + 1]), Text(a->element[i + 2]))});
            std::sort(found.begin(), found.end(),
                      [](const auto& x, const auto& y) { return x.first < y.first; });
            std::vector<RankEntry> out;
            // A player named twice in the request has the same rank both times, so the copies are
            // neighbours after the sort and one is kept.
            for (auto& [rank, e] : found)
                if (out.empty() || out.back().player != e.player) out.push_back(e);
            return out;
        } catch (const RedisError&) {
            Kick();
            return fallback_->Among(statistic, players);
        }
    }

private:
    void Kick() {
        check_ = true;
        wake_.notify_all();
    }

    // Once a second at most: when Redis lost rows (it was empty, or missed writes of ours),
    // one server at a time merges the store's rows back in.
    void RebuildLoop() {
        std::unique_lock lock(mu_);
        while (!stop_) {
            wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
            if (stop_) break;
            if (!check_ && !dirty_) continue;
            // The rebuild can take long, and the destructor needs this mutex to ask for the stop.
            lock.unlock();
            try {
                MaybeRebuild();
            } catch (const std::exception&) {
                // Redis still down, or the store: try again in a second.
            }
            lock.lock();
            if (!stop_) wake_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
        }
    }

    void MaybeRebuild() {
        // Both flags are cleared before the work, so a Set that fails during the rebuild raises
        // them again and causes another pass.
        bool dirty = dirty_.exchange(false);
        check_ = false;
        try {
            if (!dirty && pool_->Command({"EXISTS", kReady}).get()->integer == 1) return;
            std::string token = Hex(RandomBytes(8));
            // NX takes the lock only if it is free, with a nil reply otherwise. The expiry of
            // 600000 ms, ten minutes, frees it if the holder dies.
            auto got = pool_->Command({"SET", kRebuildLock, token, "NX", "PX", "600000"});
            if (got.get()->type == REDIS_REPLY_NIL) {
                // Another server is rebuilding; look again later.
                if (dirty) dirty_ = true;
                check_ = true;
                return;
            }
            size_t rows = 0;
            try {
                rows = RebuildRedisRanks(*pool_, *store_, &stopping_);
            } catch (...) {
                // Released on failure as well, so that the next attempt need not wait for the
                // expiry.
                pool_->Script(kUnlockScript, {kRebuildLock}, {token});
                throw;
            }
            pool_->Script(kUnlockScript, {kRebuildLock}, {token});
            if (log_)
                log_("leaderboards rebuilt in Redis from the store (" + std::to_string(rows) +
                     " rows)");
        } catch (...) {
            // Nothing was settled, so the flags cleared at the start are restored for the next
            // pass.
            if (dirty) dirty_ = true;
            check_ = true;
            throw;
        }
    }

    std::shared_ptr<RedisPool> pool_;
    std::unique_ptr<RankIndex> fallback_;
    std::function<void(const std::string&)> log_;
    Store* store_ = nullptr;

    std::mutex mu_;
    std::condition_variable wake_;
    bool stop_ = false;
    // Set by calling threads without the mutex, hence atomic. `check_` asks for a look at the
    // ready key; `dirty_` records that a write did not reach Redis.
    std::atomic<bool> check_{false}, dirty_{false}, stopping_{false};
    std::thread rebuilder_;
};

}  // namespace

std::unique_ptr<RankIndex> MakeRedisRanks(std::shared_ptr<RedisPool> pool,
                                          std::unique_ptr<RankIndex> fallback,
                                          std::function<void(const std::string&)> log) {
    return std::make_unique<RedisRanks>(std::move(pool), std::move(fallback), std::move(log));
}

// Merges rather than replaces: the set script ignores a row that is not newer than the one on the
// board, so a concurrent Set is not undone and the rebuild can be repeated. `stop` may be null.
size_t RebuildRedisRanks(RedisPool& pool, Store& store, const std::atomic<bool>* stop) {
    constexpr size_t kBatch = 2000;
    std::vector<std::vector<std::string>> batch;
    size_t rows = 0;
    auto flush = [&] {
        if (batch.empty()) return;
        // A pipelined EVALSHA has no retry with EVAL, so each batch loads the script itself, even
        // if Redis restarted since the last one.
        batch.insert(batch.begin(), {"SCRIPT", "LOAD", kSetScript});
        for (auto& r : pool.Pipeline(batch))
            if (r.get()->type == REDIS_REPLY_ERROR)
                throw RedisError("Redis: " + std::string(r.get()->str, r.get()->len));
        batch.clear();
    };
    store.ScanStatistics(
        [&](const std::string& name, const std::string& id, int32_t value, int64_t seq) {
            // Throwing, unlike returning, also skips the ready key below, so a partial scan does
            // not mark the boards as complete.
            if (stop && *stop) throw RedisError("the rebuild was stopped");
            auto player = ParsePlayerId(id);
            if (!player) return;
            batch.push_back(RedisPool::EvalArgs(kSetScript, {BoardKey(name), MemberKey(name)},
                                                {id, Member(seq, *player), Score(value)}));
            ++rows;
            if (batch.size() >= kBatch) flush();
        });
    // Sends the remainder: 4500 rows go out as 2000, 2000 and these last 500.
    flush();
    pool.Command({"SET", kReady, "1"});
    return rows;
}

// Returns 0 when the hit is allowed, otherwise the seconds to wait. A limit or window of zero or
// less turns the throttle off.
int RedisThrottle::Hit(const std::string& key, int limit, int window_seconds, int64_t now_ms) {
    if (limit <= 0 || window_seconds <= 0) return 0;
    int64_t window_ms = int64_t{window_seconds} * 1000;
    // The window number is part of the key, so each window starts a fresh counter. With 60 seconds
    // and now_ms 125000 the slot is 2, which ends at 180000 and leaves 55 seconds.
    int64_t slot = now_ms / window_ms;
    try {
        RedisReply r =
            pool_->Script(kThrottleScript, {"dorvik:t:" + key + ":" + std::to_string(slot)},
                          {std::to_string(window_ms)});
        if (r.get()->type != REDIS_REPLY_INTEGER || r.get()->integer <= limit) return 0;
        int64_t left = (slot + 1) * window_ms - now_ms;
        // Rounded up, so 55001 ms gives 56, and never below 1, because 0 would mean allowed.
        return static_cast<int>(std::max<int64_t>(1, (left + 999) / 1000));
    } catch (const RedisError&) {
        // While Redis fails, hits are counted by the local throttle instead, separately from the
        // shared counter.
        return local_.Hit(key, limit, window_seconds, now_ms);
    }
}

}  // namespace dorvik::server
