/*
 * Keeps one process-wide table, guarded by a mutex, from URL scheme to store opener, plus a single
 * maker of shared ranks. The lookups return copies, so an opener runs after the lock is released.
 */
#include "server/core/backends.h"

#include <map>
#include <mutex>
#include <utility>

namespace dorvik::server {
namespace {

struct Registry {
    std::mutex mu;
    std::map<std::string, StoreOpener> stores;
    SharedRanksMaker ranks;
};

Registry& Backends() {
    static Registry registry;
    return registry;
}

}  // namespace

void RegisterStoreScheme(const std::string& scheme, StoreOpener open) {
    auto& r = Backends();
    std::lock_guard lock(r.mu);
    r.stores[scheme] = std::move(open);
}

void RegisterSharedRanks(SharedRanksMaker make) {
    auto& r = Backends();
    std::lock_guard lock(r.mu);
    r.ranks = std::move(make);
}

StoreOpener FindStoreOpener(const std::string& url) {
    auto colon = url.find(':');
    // For "abc:rest" the key is "abc", matched exactly. Both misses give an empty function, which
    // the caller must test before calling.
    if (colon == std::string::npos) return {};
    auto& r = Backends();
    std::lock_guard lock(r.mu);
    auto it = r.stores.find(url.substr(0, colon));
    return it == r.stores.end() ? StoreOpener{} : it->second;
}

SharedRanksMaker FindSharedRanks() {
    auto& r = Backends();
    std::lock_guard lock(r.mu);
    return r.ranks;
}

}  // namespace dorvik::server
