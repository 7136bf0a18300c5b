#pragma once
// Ranks and throttling counters in Redis, so that every server of a title sees the same.
//
// A statistic's board is a sorted set "dorvik:z:NAME" whose score is the negated value and whose
// member is the 16 hex digits of the order in which the value was reached followed by the
// player id: Redis orders equal scores by member bytes, so ties rank by who reached them first,
// exactly (a double has too few bits to hold both the value and that order). A hash
// "dorvik:h:NAME" maps a player to their member. The key "dorvik:ranks-ready" says the boards
// hold the store's rows; while it is missing (a Redis that restarted empty) the ranks come from
// the fallback index and one server rebuilds the boards from the store in the background.
//
// The store stays the record of truth: a write reaches Redis after it is durable, and a write
// Redis missed (it was down) is mended by the next rebuild, which merges rows by their order
// number, so writes arriving meanwhile are never undone.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "server/core/rank_index.h"
#include "server/core/store.h"
#include "server/core/throttle.h"
#include "server/remote/redis_client.h"

namespace dorvik::server {

// `fallback` answers while Redis is down or not yet rebuilt (the store's own SQL ranks for a
// shared store, ranks in memory otherwise); it sees every write too.
std::unique_ptr<RankIndex> MakeRedisRanks(std::shared_ptr<RedisPool> pool,
                                          std::unique_ptr<RankIndex> fallback,
                                          std::function<void(const std::string&)> log);

// Puts every statistic row of the store into Redis (merging by order number) and marks the
// boards ready. Returns the rows written. Throws RedisError (also when `stop` turns true, so a
// server that is shutting down does not wait for a big board).
size_t RebuildRedisRanks(RedisPool& pool, Store& store, const std::atomic<bool>* stop = nullptr);

// Fixed-window counters shared by all servers; a process counts alone while Redis is down.
class RedisThrottle {
public:
    explicit RedisThrottle(std::shared_ptr<RedisPool> pool) : pool_(std::move(pool)) {}
    // As Throttle::Hit.
    int Hit(const std::string& key, int limit, int window_seconds, int64_t now_ms);

private:
    std::shared_ptr<RedisPool> pool_;
    Throttle local_;
};

}  // namespace dorvik::server
