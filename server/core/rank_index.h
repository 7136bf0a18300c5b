#pragma once
// Where the ranks of every statistic come from. Here: one Leaderboard per statistic in memory,
// rebuilt from the store when the service opens and kept in step with each write. Several
// servers on one shared store need shared ranks (a sorted-set server, or the database itself);
// they answer this same interface.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/core/leaderboard.h"
#include "server/core/store.h"

namespace dorvik::server {

class RankIndex {
public:
    virtual ~RankIndex() = default;

    // Takes in every stored statistic row (once, when the service opens).
    virtual void Load(Store& store) = 0;
    virtual void Set(const std::string& statistic, uint64_t player, int32_t value, int64_t seq) = 0;
    virtual std::optional<size_t> Rank(const std::string& statistic, uint64_t player) = 0;
    // Up to `count` entries from position `start`.
    virtual std::vector<RankEntry> Range(const std::string& statistic, size_t start,
                                         size_t count) = 0;
    // A page of `count` entries around the player (empty when the player has no value); its
    // first position goes to `start`. Rank and rows come from one consistent view.
    virtual std::vector<RankEntry> Around(const std::string& statistic, uint64_t player,
                                          size_t count, size_t* start) = 0;
    // The entries of the given players that have a value, in rank order.
    virtual std::vector<RankEntry> Among(const std::string& statistic,
                                         const std::vector<uint64_t>& players) = 0;
    // A number that moves whenever the statistic's rows change, for ranks that this process
    // alone changes; nullopt for ranks other servers may change at any moment. Read before the
    // rows, so that rows read after it are at least that new.
    virtual std::optional<uint64_t> Revision(const std::string&) { return std::nullopt; }
};

std::unique_ptr<RankIndex> MakeMemoryRanks();

}  // namespace dorvik::server
