#include "backend/leaderboards.h"

#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"

namespace leaderboards {

void RequestPage(const std::string& board, int start, int count) {
    if (PlayFabBase* backend = PlayFabBase::Instance())
        backend->RequestGetLeaderboard(board, start, count);
}

void RequestAroundPlayer(const std::string& board, int count) {
    if (PlayFabBase* backend = PlayFabBase::Instance())
        backend->RequestGetLeaderboardAroundPlayer(board, count);
}

int MyRank(const std::string& board) {
    return PlayFabCenter::GetMyRank(board);
}

std::optional<backend::client::PlayerLeaderboardEntry> MyRankEntry(const std::string& board) {
    return PlayFabCenter::GetMyRankEntry(board);
}

}  // namespace leaderboards
