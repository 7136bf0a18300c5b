#pragma once
// Fixed-window request counters per key (a player or an address), in memory, sharded so the
// many threads of the HTTP front rarely meet on one lock.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace dorvik::server {

class Throttle {
public:
    // Counts one request for `key`; returns 0 when allowed, or the seconds until the window
    // ends when the key is over `limit` requests per `window_seconds`.
    int Hit(const std::string& key, int limit, int window_seconds, int64_t now_ms);

private:
    struct Window {
        int64_t start = 0;
        int count = 0;
    };
    struct Shard {
        std::mutex mu;
        std::unordered_map<std::string, Window> windows;
    };
    std::array<Shard, 16> shards_;
};

}  // namespace dorvik::server
