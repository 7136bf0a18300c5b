// Statistics and the leaderboards made of them, with the display names their rows show.
#include <algorithm>
#include <charconv>
#include <tuple>

#include "server/core/daily_board.h"
#include "server/core/service_impl.h"
#include "server/core/util.h"
#include "wire/limits.h"

namespace dorvik::server {
namespace {
ProfileConstraints Constraints(const Params& p) {
    return ReadProfileConstraints(p.Get("ProfileConstraints"), "ProfileConstraints");
}

// The rows a board call reads: the day's board at the version asked for (a day number; today's
// on the service's clock when none is), every other statistic at its only version, 0.
struct BoardAt {
    std::string stored;
    int64_t version = 0;
};
BoardAt BoardOf(const Params& p, const std::string& name, int64_t now_ms) {
    if (name != kDailyStatistic) {
        if (p.Int("Version", 0, 0, INT32_MAX) != 0)
            throw Invalid("Version", "this statistic has only version 0");
        return {name, 0};
    }
    const int64_t version = p.Int("Version", DayNumberOfMs(now_ms), 0, INT32_MAX);
    return {DailyBoardName(version), version};
}
}  // namespace

json ServiceImpl::UpdatePlayerStatistics(const Params& p, const std::string& player) {
    const json* list = p.Get("Statistics");
    if (!list) throw Invalid("Statistics", "is required");
    if (!list->is_array()) throw Invalid("Statistics", "must be an array");
    if (list->size() > wire::kMaxStatisticsPerCall)
        throw Invalid("Statistics", "must have at most 25 entries");
    auto title = Title();
    std::vector<StatUpdate> updates;
    for (size_t i = 0; i < list->size(); ++i) {
        std::string where = "Statistics[" + std::to_string(i) + "]";
        auto& s = (*list)[i];
        if (!s.is_object()) throw Invalid(where, "must be an object");
        Params sp{s};
        std::string name;
        int64_t value = 0;
        try {
            name = sp.NonEmpty("StatisticName", wire::kMaxKeyLength);
            // Every statistic is a board kept in memory and loaded at each start: a player makes
            // none the title does not have.
            if (!title->config.aggregations.count(name))
                throw Invalid("StatisticName", "is not a statistic of this title");
            // A verified board holds only runs the service flew again.
            if (title->config.IsVerified(name))
                throw Invalid("StatisticName",
                              "is a verified statistic: send the run's record through "
                              "ExecuteCloudScript submitRun");
            if (!sp.Get("Value")) throw Invalid("Value", "is required");
            value = sp.Int("Value", 0, INT32_MIN, INT32_MAX);
        } catch (Failure& e) {
            e.details = json{{where + "." + e.details.begin().key(), e.details.begin().value()}};
            throw;
        }
        updates.push_back({name, static_cast<int32_t>(value), title->config.AggregationOf(name)});
    }
    // The ban list keeps a banned player off the boards whatever the client does.
    if (title->banned.count(player)) throw Failure{Error::AccountBanned, "The account is banned"};
    auto id = ParsePlayerId(player);
    for (auto& r : store_->UpdateStatistics(player, updates, NowMs()))
        if (r.changed && id) ranks_->Set(r.name, *id, r.value, r.seq);
    return json::object();
}

json ServiceImpl::StatisticsList(const std::string& player, const std::vector<std::string>& names) {
    json list = json::array();
    const int64_t today = DayNumberOfMs(NowMs());
    for (auto& row : store_->PlayerStatistics(player)) {
        // A player's day's score shows as the day's board at today's version; other days' are
        // read from their boards.
        std::string name = row.name;
        int64_t version = 0;
        if (auto day = DailyBoardDay(row.name)) {
            if (*day != today) continue;
            name = kDailyStatistic;
            version = *day;
        }
        if (names.empty() || std::find(names.begin(), names.end(), name) != names.end())
            list.push_back({{"StatisticName", name}, {"Value", row.value}, {"Version", version}});
    }
    return list;
}

json ServiceImpl::GetPlayerStatistics(const Params& p, const std::string& player) {
    auto names = p.OptStrings("StatisticNames", 100).value_or(std::vector<std::string>{});
    return {{"Statistics", StatisticsList(player, names)}};
}

// A page whose rows carry the players' profiles: rare, so built as JSON, one look-up a row.
json ServiceImpl::Rows(const std::vector<RankEntry>& entries, size_t first_position,
                       const ProfileConstraints& c, int64_t version) {
    if (!c.given) return Rows(entries, first_position, version);
    json page = json::parse(Rows(entries, first_position, version));
    for (auto& row : page["Leaderboard"])
        if (auto profile = Profile(row["PlayFabId"].get<std::string>(), c))
            row["Profile"] = std::move(*profile);
    return page;
}

// A leaderboard answer written straight as text: a page of 100 rows built as JSON objects cost
// more than everything else the call does. Members in the serialiser's order.
std::string ServiceImpl::Rows(const std::vector<RankEntry>& entries, size_t first_position,
                              int64_t version) {
    std::vector<std::string> ids(entries.size()), missing;
    std::vector<std::optional<std::string>> names(entries.size());
    int64_t now = SteadyMs();
    for (size_t i = 0; i < entries.size(); ++i) ids[i] = FormatPlayerId(entries[i].player);
    CachedNames(entries, now, &names);
    for (size_t i = 0; i < entries.size(); ++i)
        if (!names[i]) missing.push_back(ids[i]);
    if (!missing.empty()) {
        auto found = store_->DisplayNames(missing);
        for (size_t i = 0; i < entries.size(); ++i) {
            if (names[i]) continue;
            auto it = found.find(ids[i]);
            names[i] = it == found.end() ? std::string() : it->second;
            CacheName(entries[i].player, *names[i], now);
        }
    }
    std::string text = R"({"Leaderboard":[)";
    text.reserve(entries.size() * 96 + 32);
    char number[24];
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i) text.push_back(',');
        text.push_back('{');
        if (!names[i]->empty()) {
            text.append(R"("DisplayName":)");
            wire::AppendJsonString(text, *names[i]);
            text.push_back(',');
        }
        text.append(R"("PlayFabId":")").append(ids[i]).append(R"(","Position":)");
        auto end = std::to_chars(number, number + sizeof number, first_position + i).ptr;
        text.append(number, end).append(R"(,"StatValue":)");
        end = std::to_chars(number, number + sizeof number, entries[i].value).ptr;
        text.append(number, end).push_back('}');
    }
    text += R"(],"Version":)";
    text += std::to_string(version);
    text.push_back('}');
    return text;
}

// Display names of leaderboard rows. For a store no other server writes, every name is held
// from the start (a page of players from anywhere on a board of millions then costs no look-up,
// and a rename here shows at once); otherwise names are kept a little while, or not at all on a
// shared store, where another server may rename a player at any moment.
void ServiceImpl::LoadNames() {
    if (name_cache_ms_ <= 0) return;
    bool listed = store_->ScanDisplayNames([&](const std::string& id, const std::string& name) {
        auto player = ParsePlayerId(id);
        if (!player) return;
        auto& shard = NameShardOf(*player);
        shard.names[*player] = {name, INT64_MAX};
    });
    all_names_ = listed;
}

// The names of a page, each shard locked once (a page of 100 would otherwise take 100 locks).
void ServiceImpl::CachedNames(const std::vector<RankEntry>& entries, int64_t now,
                              std::vector<std::optional<std::string>>* out) {
    std::array<std::vector<size_t>, std::tuple_size_v<decltype(names_)>> by_shard;
    for (size_t i = 0; i < entries.size(); ++i)
        by_shard[entries[i].player % names_.size()].push_back(i);
    for (size_t s = 0; s < names_.size(); ++s) {
        if (by_shard[s].empty()) continue;
        std::lock_guard lock(names_[s].mu);
        for (size_t i : by_shard[s]) (*out)[i] = NameLocked(names_[s], entries[i].player, now);
    }
}

std::optional<std::string> ServiceImpl::NameLocked(NameShard& shard, uint64_t player, int64_t now) {
    auto it = shard.names.find(player);
    if (it == shard.names.end()) {
        if (all_names_) return std::string();  // a player who has not chosen a name
        return std::nullopt;
    }
    if (it->second.second <= now) return std::nullopt;
    return it->second.first;
}

void ServiceImpl::CacheName(uint64_t player, const std::string& name, int64_t now) {
    auto& shard = NameShardOf(player);
    std::lock_guard lock(shard.mu);
    if (name_cache_ms_ <= 0) return;
    if (all_names_) {
        auto& held = shard.names[player];
        if (held.first != name) {
            held.first = name;
            names_epoch_.fetch_add(1);  // after the name: a page read before it is not kept
        }
        held.second = INT64_MAX;
        return;
    }
    if (shard.names.size() > 65536) shard.names.clear();
    shard.names[player] = {name, now + name_cache_ms_};
}

// Banned players are left off the boards while they are banned (their scores stay stored): the
// rows below them move up. Their places on a board, in order.
size_t ServiceImpl::BannedRows::Above(size_t position) const {
    return static_cast<size_t>(std::lower_bound(ranks.begin(), ranks.end(), position) -
                               ranks.begin());
}

ServiceImpl::BannedRows ServiceImpl::Banned(const std::string& statistic, const TitleState& title) {
    BannedRows out;
    for (const std::string& id : title.banned)
        if (auto n = ParsePlayerId(id)) {
            out.players.insert(*n);
            if (auto r = ranks_->Rank(statistic, *n)) out.ranks.push_back(*r);
        }
    std::sort(out.ranks.begin(), out.ranks.end());
    return out;
}

json ServiceImpl::GetLeaderboard(const Params& p, const std::string&) {
    const BoardAt board = BoardOf(p, p.NonEmpty("StatisticName", wire::kMaxKeyLength), NowMs());
    const std::string& name = board.stored;
    int64_t start = p.Int("StartPosition", 0, 0, INT32_MAX);
    int64_t count = p.Int("MaxResultsCount", 10, 0, wire::kMaxPage);
    const ProfileConstraints c = Constraints(p);
    // What the page is made of, each read before the rows it stands for (rows read after are at
    // least as new, so a page kept is never older than its marks say).
    const auto title = Title();
    const std::optional<uint64_t> revision =
        cache_pages_ && !c.given ? ranks_->Revision(name) : std::nullopt;
    const uint64_t names = names_epoch_.load();
    std::string key;
    if (revision) {
        key.append(name).push_back('\n');
        key.append(std::to_string(start)).push_back(',');
        key.append(std::to_string(count));
        std::lock_guard lock(pages_mu_);
        auto it = pages_.find(key);
        if (it != pages_.end() && it->second.board == *revision && it->second.names == names &&
            it->second.title == title->revision)
            return *it->second.text;
    }
    const BannedRows banned = Banned(name, *title);
    // The board's row that shows at `start` once the banned rows are gone.
    size_t from = static_cast<size_t>(start);
    for (size_t r : banned.ranks) from += r <= from ? 1 : 0;
    auto page = ranks_->Range(name, from, static_cast<size_t>(count) + banned.ranks.size());
    std::erase_if(page, [&](const RankEntry& e) { return banned.Has(e); });
    if (page.size() > static_cast<size_t>(count)) page.resize(static_cast<size_t>(count));
    if (!revision) return Rows(page, static_cast<size_t>(start), c, board.version);
    auto text =
        std::make_shared<const std::string>(Rows(page, static_cast<size_t>(start), board.version));
    std::lock_guard lock(pages_mu_);
    if (pages_.size() >= kMaxCachedPages && !pages_.count(key)) pages_.clear();
    pages_[key] = {*revision, names, title->revision, text};
    return *text;
}

json ServiceImpl::GetLeaderboardAroundPlayer(const Params& p, const std::string& player) {
    const BoardAt board = BoardOf(p, p.NonEmpty("StatisticName", wire::kMaxKeyLength), NowMs());
    const std::string& name = board.stored;
    int64_t count = p.Int("MaxResultsCount", 10, 0, wire::kMaxPage);
    std::string target = PlayerIdParam(p, "PlayFabId", player);
    size_t start = 0;
    std::vector<RankEntry> page;
    if (auto id = ParsePlayerId(target))
        page = ranks_->Around(name, *id, static_cast<size_t>(count), &start);
    const BannedRows banned = Banned(name, *Title());
    if (!page.empty()) start -= banned.Above(start);
    std::erase_if(page, [&](const RankEntry& e) { return banned.Has(e); });
    return Rows(page, start, Constraints(p), board.version);
}

json ServiceImpl::GetFriendLeaderboard(const Params& p, const std::string& player) {
    const BoardAt board = BoardOf(p, p.NonEmpty("StatisticName", wire::kMaxKeyLength), NowMs());
    const std::string& name = board.stored;
    int64_t start = p.Int("StartPosition", 0, 0, INT32_MAX);
    int64_t count = p.Int("MaxResultsCount", 10, 0, wire::kMaxPage);
    std::vector<uint64_t> ids;
    if (auto self = ParsePlayerId(player)) ids.push_back(*self);
    for (auto& f : store_->Friends(player))
        if (auto n = ParsePlayerId(f.friend_id)) ids.push_back(*n);
    auto all = ranks_->Among(name, ids);
    const BannedRows banned = Banned(name, *Title());
    std::erase_if(all, [&](const RankEntry& e) { return banned.Has(e); });
    std::vector<RankEntry> page;
    for (size_t i = static_cast<size_t>(start);
         i < all.size() && page.size() < static_cast<size_t>(count); ++i)
        page.push_back(all[i]);
    return Rows(page, static_cast<size_t>(start), Constraints(p), board.version);
}

}  // namespace dorvik::server
