#pragma once
// The wrapper's plain records: the command that travels with a user-data request, a statistic
// upload, a cached leaderboard page, the friend-request list, and the user-data answer as
// the cloud-save layer reads it.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backend/client/records.h"

// The command that travels with a user-data request and comes back with its result.
struct PlayFabUserData {
    std::string cmd;   // what to do with the result ("user_save", "user_load", "save", "backup")
    std::string key;   // the user-data key
    std::string data;  // the text to write, or the local copy to compare with

    PlayFabUserData() = default;
    PlayFabUserData(std::string cmd_, std::string key_, std::string data_)
        : cmd(std::move(cmd_)), key(std::move(key_)), data(std::move(data_)) {}
};

// A statistic upload, passed with the request and returned with its response.
struct PlayFabPlayerStatistics {
    std::string id;   // not set by the game
    std::string key;  // the statistic (leaderboard) name
    int32_t score = 0;

    PlayFabPlayerStatistics() = default;
    PlayFabPlayerStatistics(std::string id_, std::string key_, int32_t score_)
        : id(std::move(id_)), key(std::move(key_)), score(score_) {}
};

// A user-data answer: the entries, and what the request carried along. Reading the player's
// own data carries the command record; reading another player's carries that player's id.
struct PlayFabUserDataResult {
    std::map<std::string, backend::client::UserDataRecord> Data;
    int64_t DataVersion = 0;
    std::optional<PlayFabUserData> CustomData;
};

using PlayerLeaderboardEntry = backend::client::PlayerLeaderboardEntry;

// One cached leaderboard page, keyed by statistic and kind.
struct LeaderBoardEntryData {
    enum class KIND { GLOBAL = 0, GLOBAL_AROUND = 1, FRIENDS = 2 };

    std::string StatisticName;
    bool isUpdate = false;  // replaced since a screen last took it
    KIND kind = KIND::GLOBAL;
    std::vector<PlayerLeaderboardEntry> list;

    LeaderBoardEntryData() = default;
    LeaderBoardEntryData(std::string name, KIND kind_, bool update)
        : StatisticName(std::move(name)), isUpdate(update), kind(kind_) {}
};

// Who asked this player to be their friend; JSON in the player's user data under the
// friend-request key: {"FriendList":[{"PlayFabId":..,"DisplayName":..}]}.
struct PlayfabRequestAddFriendInfo {
    std::string PlayFabId;
    std::string DisplayName;
};
struct PlayfabRequestAddFriendList {
    std::vector<PlayfabRequestAddFriendInfo> FriendList;

    std::string ToJson() const;
    // nullopt when the text is not such a list.
    static std::optional<PlayfabRequestAddFriendList> FromJson(const std::string& text);
};
