#pragma once
// The stores and shared ranks a program can open beyond SQLite. The core knows SQLite and ranks
// in memory alone; dorvik-server registers PostgreSQL and Redis (server/remote) before it opens
// a service, so the game, which embeds the core, links none of their client libraries.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "server/core/rank_index.h"
#include "server/core/store.h"

namespace dorvik::server {

// Opens a store of a URL whose scheme was registered. Throws StoreError.
using StoreOpener = std::function<std::unique_ptr<Store>(const std::string& url)>;

// Ranks and throttling counters shared by every server of a title.
struct RemoteRanks {
    std::unique_ptr<RankIndex> ranks;
    // As Throttle::Hit.
    using Hit =
        std::function<int(const std::string& key, int limit, int window_seconds, int64_t now_ms)>;
    Hit hit;
};
// `fallback` answers while the shared ranks are down. Throws StoreError.
using SharedRanksMaker =
    std::function<RemoteRanks(const std::string& url, std::unique_ptr<RankIndex> fallback,
                              std::function<void(const std::string&)> log)>;

// Both are meant to be called once at start, before any service opens.
void RegisterStoreScheme(const std::string& scheme, StoreOpener open);
void RegisterSharedRanks(SharedRanksMaker make);

// The opener for `url` ("SCHEME:..."), or null when none is registered for its scheme.
StoreOpener FindStoreOpener(const std::string& url);
// Null when this program has no shared ranks.
SharedRanksMaker FindSharedRanks();

}  // namespace dorvik::server
