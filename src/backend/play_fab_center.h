#pragma once
// The process-wide caches the wrapper's responses fill and the screens read: leaderboard
// pages, title news, title data, friends and friend requests. Each list is replaced whole by
// its response, so a reader sees the old or the new list, never a mix.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "backend/play_fab_records.h"
#include "framework/title_news_item.h"

class PlayFabCenter {
public:
    PlayFabCenter() = delete;

    // At most one page per (statistic, kind), in order of first response; never emptied.
    static inline std::vector<LeaderBoardEntryData> leaderboards;
    static inline std::optional<std::vector<TitleNewsItem>> titleNewsList;  // oldest first
    static inline std::optional<std::map<std::string, std::string>> titleDataList;
    static inline std::optional<std::vector<backend::client::FriendInfo>> friendsList;
    static inline std::optional<PlayfabRequestAddFriendList> requestFriendsList;

    // The player's own row: in the GLOBAL page of that statistic, else in its GLOBAL_AROUND
    // page; nullopt when neither holds it (or nothing arrived yet).
    static std::optional<PlayerLeaderboardEntry> GetMyRankEntry(
        const std::string& leaderboard_name);
    // 1 for first place; -1 when the player is on no cached page of that statistic.
    static int GetMyRank(const std::string& leaderboard_name);

    // The page of that statistic and kind, made (with isUpdate set) when there is none.
    static LeaderBoardEntryData& Page(const std::string& name, LeaderBoardEntryData::KIND kind);
    static const LeaderBoardEntryData* FindPage(const std::string& name,
                                                LeaderBoardEntryData::KIND kind);

    // Unnamed requests become "No name"; then by display name.
    static void SortrequestFriendsList();

    // Tests: every cache back to absent.
    static void ResetForTests();
};
