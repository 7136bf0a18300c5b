#pragma once
// The one way the screens reach the leaderboards: page requests go to the live wrapper
// (dropped while there is none; it drops them itself while signed out), the player's rank
// comes from the pages it has cached (PlayFabCenter).
#include <optional>
#include <string>

#include "backend/client/records.h"

namespace leaderboards {

// The page of `count` rows from position `start` (0-based); answered by GetLeaderBoard.
void RequestPage(const std::string& board, int start, int count);
// The `count` rows around the player; answered by GetLeaderBoardAround.
void RequestAroundPlayer(const std::string& board, int count);
// The player's 1-based position in the cached pages, or -1.
int MyRank(const std::string& board);
// The player's own row in the cached pages.
std::optional<backend::client::PlayerLeaderboardEntry> MyRankEntry(const std::string& board);

}  // namespace leaderboards
