/*
 * Gives the core its PostgreSQL and Redis parts as callbacks, so the core can open them from a URL
 * without naming either library. Ranks and throttle built for one Redis URL share a single
 * connection pool.
 */
#include "server/remote/remote_backends.h"

#include <memory>
#include <utility>

#include "server/core/backends.h"
#include "server/core/service.h"
#include "server/remote/pg_store.h"
#include "server/remote/redis_client.h"
#include "server/remote/redis_ranks.h"

namespace dorvik::server {

void RegisterRemoteBackends() {
    for (const char* scheme : {"postgresql", "postgres"}) {
        RegisterStoreScheme(scheme, [](const std::string& url) { return OpenPgStore(url); });
    }
    RegisterSharedRanks([](const std::string& url, std::unique_ptr<RankIndex> fallback,
                           std::function<void(const std::string&)> log) {
        std::shared_ptr<RedisPool> pool;
        try {
            pool = std::make_shared<RedisPool>(ParseRedisUrl(url));
        } catch (const RedisError& e) {
            // The caller gets the core's own StoreError for a bad URL; errors from the later steps
            // are not translated.
            throw StoreError(e.what());
        }
        auto throttle = std::make_shared<RedisThrottle>(pool);
        RemoteRanks made;
        made.ranks = MakeRedisRanks(pool, std::move(fallback), std::move(log));
        made.hit = [throttle](const std::string& key, int limit, int window, int64_t now) {
            return throttle->Hit(key, limit, window, now);
        };
        return made;
    });
}

}  // namespace dorvik::server
