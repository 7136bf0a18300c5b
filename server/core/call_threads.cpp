/*
 * Sorts calls into reads and writes with one switch, keeping no state.
 */
#include "server/core/call_threads.h"

namespace dorvik::server {

bool Writes(wire::Call call) {
    switch (call) {
        case wire::Call::GetAccountInfo:
        case wire::Call::GetUserData:
        case wire::Call::GetLeaderboard:
        case wire::Call::GetLeaderboardAroundPlayer:
        case wire::Call::GetFriendLeaderboard:
        case wire::Call::GetTitleData:
        case wire::Call::GetTitleNews:
        case wire::Call::GetTime:
        case wire::Call::GetContentDownloadUrl:
        case wire::Call::GetFriendsList:
        case wire::Call::GetPlayerProfile:
        case wire::Call::GetPlayerStatistics:
        case wire::Call::GetPlayerCombinedInfo:
        case wire::Call::GetCatalogItems:
        case wire::Call::GetUserInventory:
        case wire::Call::GetUserReadOnlyData:
            return false;
        // A value newly added to wire::Call lands here. For a read that costs at most a needless
        // wait; the opposite default could acknowledge a write before it is synced.
        default:
            return true;
    }
}

}  // namespace dorvik::server
