/*
 * Looks up rows and pages in the static caches and tidies the friend-request list. Lookups scan
 * the page list in order, matching statistic and kind together, and only Page adds to it. A rank
 * is worked out from the cached rows at each call, so it is as fresh as the last answer.
 */
#include "backend/play_fab_center.h"

#include <algorithm>

#include "engine/prefs.h"

namespace {
using KIND = LeaderBoardEntryData::KIND;

std::optional<PlayerLeaderboardEntry> FindMe(const LeaderBoardEntryData* page,
                                             const std::string& me) {
    // FindPage's null comes straight here, so a page that has not arrived reads as "no row".
    if (!page) return std::nullopt;
    for (const auto& row : page->list)
        if (row.PlayFabId == me) return row;
    return std::nullopt;
}
}  // namespace

const LeaderBoardEntryData* PlayFabCenter::FindPage(const std::string& name, KIND kind) {
    for (const auto& page : leaderboards)
        if (page.StatisticName == name && page.kind == kind) return &page;
    return nullptr;
}

// The reference points into a vector: a later call that adds a page may move the pages, so don't
// hold it across calls.
LeaderBoardEntryData& PlayFabCenter::Page(const std::string& name, KIND kind) {
    for (auto& page : leaderboards)
        if (page.StatisticName == name && page.kind == kind) return page;
    return leaderboards.emplace_back(name, kind, true);
}

std::optional<PlayerLeaderboardEntry> PlayFabCenter::GetMyRankEntry(
    const std::string& leaderboard_name) {
    // The player's id as the last login stored it.
    const std::string me = engine::Prefs::GetString("PlayFabId", "");
    if (me.empty()) return std::nullopt;
    if (auto row = FindMe(FindPage(leaderboard_name, KIND::GLOBAL), me)) return row;
    return FindMe(FindPage(leaderboard_name, KIND::GLOBAL_AROUND), me);
}

int PlayFabCenter::GetMyRank(const std::string& leaderboard_name) {
    auto row = GetMyRankEntry(leaderboard_name);
    // Position counts from 0, so Position 0 gives rank 1.
    return row ? row->Position + 1 : -1;
}

void PlayFabCenter::SortrequestFriendsList() {
    if (!requestFriendsList) return;
    auto& list = requestFriendsList->FriendList;
    for (auto& f : list)
        if (f.DisplayName.empty()) f.DisplayName = "No name";
    // Runs after the renaming, so unnamed requests sort under "No name"; equal names keep their
    // order.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.DisplayName < b.DisplayName; });
}

void PlayFabCenter::ResetForTests() {
    leaderboards.clear();
    titleNewsList.reset();
    titleDataList.reset();
    friendsList.reset();
    requestFriendsList.reset();
}
