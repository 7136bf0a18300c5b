/*
 * Keeps a Leaderboard per statistic name in memory and lets many threads use them at once. A call
 * first finds its board under the map's lock, lets that go, then locks the board itself, so a slow
 * read of one statistic does not hold up the others. Writes make a missing board, while reads
 * treat it as having no rows. The revision number moves under the board's write lock, so a caller
 * can tell that rows it kept are out of date.
 */
#include "server/core/rank_index.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "server/core/util.h"

namespace dorvik::server {
namespace {

// Readers of a board share its lock; a write takes it alone for the microseconds a Set costs.
struct Board {
    mutable std::shared_mutex mu;
    Leaderboard ranks;
    std::atomic<uint64_t> revision{0};  // moves after every change, under the unique lock
};

class MemoryRanks final : public RankIndex {
public:
    void Load(Store& store) override {
        std::unordered_map<std::string, std::vector<RankEntry>> rows;
        store.ScanStatistics(
            [&](const std::string& name, const std::string& id, int32_t value, int64_t seq) {
                // A row whose id does not parse is left out of the ranks.
                if (auto n = ParsePlayerId(id)) rows[name].push_back({value, seq, *n});
            });
        for (auto& [name, entries] : rows) {
            Board& b = BoardOf(name);
            std::unique_lock lock(b.mu);
            b.ranks.Build(std::move(entries));
            b.revision.fetch_add(1);
        }
    }

    void Set(const std::string& statistic, uint64_t player, int32_t value, int64_t seq) override {
        Board& b = BoardOf(statistic);
        std::unique_lock lock(b.mu);
        auto held = b.ranks.Find(player);
        // Calls may arrive out of order, and the highest seq wins: with seq 9 held, a late seq 8
        // or a repeated 9 changes neither the rows nor the revision. The check and the Set share
        // one lock, so no other write comes between.
        if (held && held->seq >= seq) return;
        b.ranks.Set(player, value, seq);
        b.revision.fetch_add(1);
    }

    // A board not made yet has no rows, as a new one (revision 0) has none.
    std::optional<uint64_t> Revision(const std::string& statistic) override {
        const Board* b = Find(statistic);
        return b ? b->revision.load() : 0;
    }

    std::optional<size_t> Rank(const std::string& statistic, uint64_t player) override {
        const Board* b = Find(statistic);
        if (!b) return std::nullopt;
        std::shared_lock lock(b->mu);
        return b->ranks.Rank(player);
    }

    std::vector<RankEntry> Range(const std::string& statistic, size_t start,
                                 size_t count) override {
        const Board* b = Find(statistic);
        if (!b) return {};
        std::shared_lock lock(b->mu);
        return b->ranks.Range(start, count);
    }

    std::vector<RankEntry> Around(const std::string& statistic, uint64_t player, size_t count,
                                  size_t* start) override {
        *start = 0;
        const Board* b = Find(statistic);
        if (!b) return {};
        std::shared_lock lock(b->mu);
        auto rank = b->ranks.Rank(player);
        if (!rank) return {};
        size_t size = b->ranks.size();
        // Puts the player mid-page, then slides the page back at the end of the board. Rank 10
        // with count 5 starts at 8; rank 1 starts at 0, as the unsigned subtraction would wrap;
        // rank 11 of 12 players would start at 9 and slides back to 7.
        size_t first = *rank > count / 2 ? *rank - count / 2 : 0;
        if (first + count > size) first = size > count ? size - count : 0;
        *start = first;
        return b->ranks.Range(first, count);
    }

    std::vector<RankEntry> Among(const std::string& statistic,
                                 const std::vector<uint64_t>& players) override {
        std::vector<std::pair<size_t, RankEntry>> found;
        if (const Board* b = Find(statistic)) {
            // One lock spans all lookups, so the ranks belong to one state of the board and Find
            // has an entry wherever Rank gave one.
            std::shared_lock lock(b->mu);
            for (uint64_t p : players)
                if (auto rank = b->ranks.Rank(p)) found.push_back({*rank, *b->ranks.Find(p)});
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& x, const auto& y) { return x.first < y.first; });
        std::vector<RankEntry> out;
        for (auto& [rank, e] : found) out.push_back(e);
        // A player asked for twice has the same rank both times, so the sort has put the copies
        // side by side.
        out.erase(std::unique(
                      out.begin(), out.end(),
                      [](const RankEntry& x, const RankEntry& y) { return x.player == y.player; }),
                  out.end());
        return out;
    }

private:
    Board& BoardOf(const std::string& name) {
        {
            std::shared_lock lock(mu_);
            auto it = boards_.find(name);
            if (it != boards_.end()) return *it->second;
        }
        std::unique_lock lock(mu_);
        // Another thread may have made the board between the two locks, hence the test for null.
        // The map holds pointers, so a returned Board stays in place when the map rehashes.
        auto& b = boards_[name];
        if (!b) b = std::make_unique<Board>();
        return *b;
    }
    const Board* Find(const std::string& name) {
        std::shared_lock lock(mu_);
        auto it = boards_.find(name);
        return it == boards_.end() ? nullptr : it->second.get();
    }

    std::shared_mutex mu_;  // boards are added, never removed
    std::unordered_map<std::string, std::unique_ptr<Board>> boards_;
};

}  // namespace

std::unique_ptr<RankIndex> Store::SharedRanks() {
    // Null makes ServiceImpl::MakeRanks use the ranks in memory, alone or as the stand-by for
    // Redis.
    return nullptr;
}

std::unique_ptr<RankIndex> MakeMemoryRanks() {
    return std::make_unique<MemoryRanks>();
}

}  // namespace dorvik::server
