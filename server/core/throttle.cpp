/*
 * Counts requests per key in fixed windows: the key's hash picks a shard, whose lock covers the
 * whole check and count.
 */
#include "server/core/throttle.h"

#include <functional>

namespace dorvik::server {

int Throttle::Hit(const std::string& key, int limit, int window_seconds, int64_t now_ms) {
    if (limit <= 0 || window_seconds <= 0) return 0;
    int64_t window_ms = int64_t{window_seconds} * 1000;
    auto& shard = shards_[std::hash<std::string>{}(key) % shards_.size()];
    std::lock_guard lock(shard.mu);
    // Keys of long-gone windows are dropped now and then, so memory stays bounded.
    if (shard.windows.size() > 100000)
        std::erase_if(shard.windows,
                      [&](const auto& kv) { return now_ms - kv.second.start >= window_ms; });
    auto& w = shard.windows[key];
    // A new key starts at 0, so a present-day time opens its window here, as does a clock set
    // back.
    if (now_ms - w.start >= window_ms || now_ms < w.start) {
        w.start = now_ms;
        w.count = 0;
    }
    if (w.count >= limit) {
        int64_t left = w.start + window_ms - now_ms;
        // Rounded up: 1001 ms left gives 2 seconds.
        return static_cast<int>(std::max<int64_t>(1, (left + 999) / 1000));
    }
    ++w.count;
    return 0;
}

}  // namespace dorvik::server
