#pragma once
// The one way the screens reach the leaderboards: page requests go to the live wrapper
// (dropped while there is none; it drops them itself while signed out), the player's rank
// comes from the pages it has cached (PlayFabCenter).
#include <cstdint>
#include <optional>
#include <string>

#include "backend/client/records.h"

namespace leaderboards {

// A board is a statistic, or one version of it named "Statistic@Version" (the day's boards:
// the version is the day number). Pages are cached under the board's name.
struct Board {
    std::string statistic;
    std::optional<int32_t> version;
};
Board ParseBoard(const std::string& board);
// The board of one version of a statistic.
std::string VersionBoard(const std::string& statistic, int64_t version);

// The page of `count` rows from position `start` (0-based); answered by GetLeaderBoard.
void RequestPage(const std::string& board, int start, int count);
// The `count` rows around the player; answered by GetLeaderBoardAround.
void RequestAroundPlayer(const std::string& board, int count);
// The player's 1-based position in the cached pages, or -1.
int MyRank(const std::string& board);
// The player's own row in the cached pages.
std::optional<backend::client::PlayerLeaderboardEntry> MyRankEntry(const std::string& board);

}  // namespace leaderboards
