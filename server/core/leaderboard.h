#pragma once
// Ranks of one statistic in memory: an order-statistic structure over (value descending, the
// order in which a value was reached, player id). Entries live in sorted blocks of a few hundred;
// a Fenwick tree over the block sizes turns a block index into a position, so a rank, an update
// and the start of a page are O(log n) and a page of k rows costs O(k) more. A flat hash map
// finds a player's entry. Not thread-safe: the ranks in memory (rank_index.cpp) guard each
// board with a shared mutex.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace dorvik::server {

struct RankEntry {
    int32_t value = 0;
    int64_t seq = 0;  // smaller: reached first
    uint64_t player = 0;
};

class Leaderboard {
public:
    Leaderboard();

    // Sets a player's value (inserting or moving the entry). Player 0 is not a player.
    void Set(uint64_t player, int32_t value, int64_t seq);
    void Remove(uint64_t player);
    // Replaces everything at once (the rebuild on open): faster than one Set per row.
    void Build(std::vector<RankEntry> entries);

    std::optional<RankEntry> Find(uint64_t player) const;
    std::optional<size_t> Rank(uint64_t player) const;  // 0-based
    // Up to `count` entries from position `start`, in rank order.
    std::vector<RankEntry> Range(size_t start, size_t count) const;
    size_t size() const { return count_; }
    // Bytes held, for the benchmark's memory per player.
    size_t MemoryBytes() const;

private:
    struct Slot {
        uint64_t player;  // 0: empty
        int64_t seq;
        int32_t value;
    };
    static bool Before(const RankEntry& a, const RankEntry& b);
    size_t BlockFor(const RankEntry& e) const;
    void Insert(const RankEntry& e);
    void Erase(const RankEntry& e);
    void RebuildTree();
    void TreeAdd(size_t block, int delta);
    size_t TreePrefix(size_t block) const;              // entries in blocks [0, block)
    size_t TreeFind(size_t pos, size_t* offset) const;  // block holding position pos

    Slot* Lookup(uint64_t player);
    const Slot* Lookup(uint64_t player) const;
    void MapPut(uint64_t player, int32_t value, int64_t seq);
    void MapErase(uint64_t player);
    void MapGrow();

    std::vector<std::vector<RankEntry>> blocks_;
    std::vector<int64_t> tree_;  // Fenwick tree, 1-based
    std::vector<Slot> slots_;
    size_t used_ = 0;
    size_t count_ = 0;
};

}  // namespace dorvik::server
