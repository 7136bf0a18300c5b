/*
 * Keeps one board's players in rank order and answers rank and page queries. A player is held
 * twice, as an entry in the sorted blocks and as a hash slot whose value and seq are the key for
 * finding that entry by binary search, so the two must change together. The tree mirrors the block
 * sizes: a change within a block adjusts it by one, while adding or dropping a block shifts the
 * indices and rebuilds it.
 */
#include "server/core/leaderboard.h"

#include <algorithm>

namespace dorvik::server {
namespace {
constexpr size_t kBlock = 512;  // target block size; a block splits at twice this

size_t Hash(uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    // The table index is taken from the low bits, and a product carries only upwards, so this
    // folds the high bits back down.
    x ^= x >> 33;
    return static_cast<size_t>(x);
}
}  // namespace

Leaderboard::Leaderboard() : slots_(16) {}

// The player id as last tie-break keeps two players from comparing equal, so a binary search lands
// on one exact entry. Value 60 seq 20 comes before value 50 seq 7, which comes before value 50 seq
// 9.
bool Leaderboard::Before(const RankEntry& a, const RankEntry& b) {
    if (a.value != b.value) return a.value > b.value;
    if (a.seq != b.seq) return a.seq < b.seq;
    return a.player < b.player;
}

void Leaderboard::Set(uint64_t player, int32_t value, int64_t seq) {
    if (player == 0) return;
    if (const Slot* s = Lookup(player)) {
        if (s->value == value && s->seq == seq) return;
        // The old key must be used before MapPut overwrites it; without it the entry could not be
        // found in its block.
        Erase({s->value, s->seq, player});
    }
    Insert({value, seq, player});
    MapPut(player, value, seq);
}

void Leaderboard::Remove(uint64_t player) {
    if (const Slot* s = Lookup(player)) {
        Erase({s->value, s->seq, player});
        MapErase(player);
    }
}

void Leaderboard::Build(std::vector<RankEntry> entries) {
    std::sort(entries.begin(), entries.end(), Before);
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const RankEntry& a, const RankEntry& b) {
                                  return a.player == b.player && a.value == b.value &&
                                         a.seq == b.seq;
                              }),
                  entries.end());
    blocks_.clear();
    // Stays a power of two for the masks: 12 entries fit in 16 slots (48 < 48 fails), 13 need 32.
    size_t cap = 16;
    while (cap * 3 < entries.size() * 4) cap *= 2;  // load at most 3/4, as MapPut keeps it
    slots_.assign(cap, Slot{0, 0, 0});
    used_ = 0;
    count_ = 0;
    for (size_t i = 0; i < entries.size(); i += kBlock) {
        size_t end = std::min(entries.size(), i + kBlock);
        blocks_.emplace_back(entries.begin() + static_cast<ptrdiff_t>(i),
                             entries.begin() + static_cast<ptrdiff_t>(end));
    }
    count_ = entries.size();
    for (auto& e : entries) MapPut(e.player, e.value, e.seq);
    RebuildTree();
}

std::optional<RankEntry> Leaderboard::Find(uint64_t player) const {
    const Slot* s = Lookup(player);
    if (!s) return std::nullopt;
    return RankEntry{s->value, s->seq, player};
}

std::optional<size_t> Leaderboard::Rank(uint64_t player) const {
    const Slot* s = Lookup(player);
    if (!s) return std::nullopt;
    RankEntry e{s->value, s->seq, player};
    size_t b = BlockFor(e);
    auto& block = blocks_[b];
    auto it = std::lower_bound(block.begin(), block.end(), e, Before);
    return TreePrefix(b) + static_cast<size_t>(it - block.begin());
}

std::vector<RankEntry> Leaderboard::Range(size_t start, size_t count) const {
    std::vector<RankEntry> out;
    // TreeFind needs a position below count_, which also means that a block exists.
    if (start >= count_ || count == 0) return out;
    out.reserve(std::min(count, count_ - start));
    size_t offset = 0;
    for (size_t b = TreeFind(start, &offset); b < blocks_.size() && out.size() < count; ++b) {
        auto& block = blocks_[b];
        for (size_t i = offset; i < block.size() && out.size() < count; ++i)
            out.push_back(block[i]);
        offset = 0;
    }
    return out;
}

size_t Leaderboard::MemoryBytes() const {
    size_t bytes = slots_.capacity() * sizeof(Slot) + tree_.capacity() * sizeof(int64_t) +
                   blocks_.capacity() * sizeof(std::vector<RankEntry>);
    for (auto& b : blocks_) bytes += b.capacity() * sizeof(RankEntry);
    return bytes;
}

// The first block whose last entry is not before e (the last block when e is after all).
size_t Leaderboard::BlockFor(const RankEntry& e) const {
    size_t lo = 0, hi = blocks_.size();
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (Before(blocks_[mid].back(), e))
            lo = mid + 1;
        else
            hi = mid;
    }
    // When e is after all entries, lo equals the block count. Callers rule out an empty board
    // first.
    return std::min(lo, blocks_.size() - 1);
}

void Leaderboard::Insert(const RankEntry& e) {
    if (blocks_.empty()) {
        blocks_.push_back({e});
        count_ = 1;
        RebuildTree();
        return;
    }
    size_t b = BlockFor(e);
    auto& block = blocks_[b];
    block.insert(std::lower_bound(block.begin(), block.end(), e, Before), e);
    ++count_;
    if (block.size() >= 2 * kBlock) {
        // At 1024 entries the block keeps its first 512 and the rest become the next block, so
        // order holds across blocks. Inserting into blocks_ can invalidate the reference, so block
        // is not used after it.
        std::vector<RankEntry> upper(block.begin() + kBlock, block.end());
        block.resize(kBlock);
        block.shrink_to_fit();
        blocks_.insert(blocks_.begin() + static_cast<ptrdiff_t>(b) + 1, std::move(upper));
        RebuildTree();
    } else {
        TreeAdd(b, 1);
    }
}

void Leaderboard::Erase(const RankEntry& e) {
    if (blocks_.empty()) return;
    size_t b = BlockFor(e);
    auto& block = blocks_[b];
    auto it = std::lower_bound(block.begin(), block.end(), e, Before);
    if (it == block.end() || it->player != e.player) return;
    block.erase(it);
    --count_;
    // No empty block may stay, since BlockFor calls back() on the blocks it probes.
    if (block.empty()) {
        blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(b));
        RebuildTree();
    } else {
        TreeAdd(b, -1);
    }
}

void Leaderboard::RebuildTree() {
    size_t n = blocks_.size();
    tree_.assign(n + 1, 0);
    for (size_t i = 1; i <= n; ++i) {
        tree_[i] += static_cast<int64_t>(blocks_[i - 1].size());
        // i & (~i + 1) is the lowest set bit of i, so node 6 passes its total to node 8. Nodes
        // that add to i have smaller numbers, so its total is complete by now.
        size_t parent = i + (i & (~i + 1));
        if (parent <= n) tree_[parent] += tree_[i];
    }
}

void Leaderboard::TreeAdd(size_t block, int delta) {
    for (size_t i = block + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i] += delta;
}

size_t Leaderboard::TreePrefix(size_t block) const {
    int64_t sum = 0;
    for (size_t i = block; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return static_cast<size_t>(sum);
}

// Skips runs of blocks that end at or before pos, in halving steps. With sizes 512, 512, 76 and
// pos 1030, node 2 holds 1024 and is skipped, leaving 6; node 3 holds 76, so the answer is block
// 2, offset 6.
size_t Leaderboard::TreeFind(size_t pos, size_t* offset) const {
    size_t n = tree_.size() - 1, idx = 0;
    size_t step = 1;
    while (step * 2 <= n) step *= 2;
    int64_t rest = static_cast<int64_t>(pos);
    for (; step > 0; step /= 2) {
        if (idx + step <= n && tree_[idx + step] <= rest) {
            idx += step;
            rest -= tree_[idx];
        }
    }
    *offset = static_cast<size_t>(rest);
    return idx;  // 0-based block index
}

const Leaderboard::Slot* Leaderboard::Lookup(uint64_t player) const {
    if (player == 0) return nullptr;
    size_t mask = slots_.size() - 1;
    // Ends because the load limit of 3/4 leaves empty slots.
    for (size_t i = Hash(player) & mask;; i = (i + 1) & mask) {
        if (slots_[i].player == player) return &slots_[i];
        if (slots_[i].player == 0) return nullptr;
    }
}

Leaderboard::Slot* Leaderboard::Lookup(uint64_t player) {
    return const_cast<Slot*>(static_cast<const Leaderboard*>(this)->Lookup(player));
}

void Leaderboard::MapPut(uint64_t player, int32_t value, int64_t seq) {
    if (Slot* s = Lookup(player)) {
        s->value = value;
        s->seq = seq;
        return;
    }
    if ((used_ + 1) * 4 > slots_.size() * 3) MapGrow();
    size_t mask = slots_.size() - 1;
    size_t i = Hash(player) & mask;
    while (slots_[i].player != 0) i = (i + 1) & mask;
    slots_[i] = Slot{player, seq, value};
    ++used_;
}

// Linear probing with backward-shift deletion, so lookups never meet tombstones.
void Leaderboard::MapErase(uint64_t player) {
    size_t mask = slots_.size() - 1;
    size_t i = Hash(player) & mask;
    while (slots_[i].player != player) {
        if (slots_[i].player == 0) return;
        i = (i + 1) & mask;
    }
    size_t hole = i;
    // An entry whose home lies after the hole stays, as its probe does not cross the hole. With 16
    // slots, hole 14 and j 1, home 15 stays and home 14 moves.
    for (size_t j = (hole + 1) & mask; slots_[j].player != 0; j = (j + 1) & mask) {
        size_t home = Hash(slots_[j].player) & mask;
        // Move j into the hole when its home is not in (hole, j] cyclically.
        bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!between) {
            slots_[hole] = slots_[j];
            hole = j;
        }
    }
    slots_[hole] = Slot{0, 0, 0};
    --used_;
}

void Leaderboard::MapGrow() {
    std::vector<Slot> old(slots_.size() * 2, Slot{0, 0, 0});
    old.swap(slots_);
    // MapPut counts the entries again as it places them by the wider mask; at half the old load it
    // does not grow again here.
    used_ = 0;
    for (auto& s : old)
        if (s.player != 0) MapPut(s.player, s.value, s.seq);
}

}  // namespace dorvik::server
