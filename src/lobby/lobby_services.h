#pragma once
// The lobby's seams to cross-promotion and the leaderboard cache, wired to the lobby's
// Zelm_CPI and to the backend wrapper; tests may put their own. An empty hook behaves like
// an absent service (nothing to promote, no rank), so the lobby never waits. The game
// service, the adverts and the store page are called directly (services/).
#include <functional>
#include <string>

#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"
#include "lobby/zelm_cpi.h"

class LobbyServices {
private:
    static bool CpiIsActive() { return Zelm_CPI::Instance() && Zelm_CPI::Instance()->IsActive(); }
    // The rank and leaderboard hooks go to the backend wrapper and its leaderboard cache.
    static int BackendRank(const std::string& board) { return PlayFabCenter::GetMyRank(board); }
    static void BackendLeaderboard(const std::string& board, int start, int count) {
        if (PlayFabBase* backend = PlayFabBase::Instance())
            backend->RequestGetLeaderboard(board, start, count);
    }
    static void BackendLeaderboardAround(const std::string& board, int count) {
        if (PlayFabBase* backend = PlayFabBase::Instance())
            backend->RequestGetLeaderboardAroundPlayer(board, count);
    }

public:
    // Signed in and at least one promoted app to show.
    static inline std::function<bool()> IsCpiActive = CpiIsActive;
    // The player's 1-based position in the cached leaderboard pages, or -1.
    static inline std::function<int(const std::string&)> GetMyRank = BackendRank;
    // Leaderboard requests (dropped when not signed in).
    static inline std::function<void(const std::string&, int, int)> RequestGetLeaderboard =
        BackendLeaderboard;
    static inline std::function<void(const std::string&, int)> RequestGetLeaderboardAroundPlayer =
        BackendLeaderboardAround;

    // The same, as calls that do nothing (or answer "absent") without a hook.
    static bool CpiActive() { return IsCpiActive && IsCpiActive(); }
    static int MyRank(const std::string& board) { return GetMyRank ? GetMyRank(board) : -1; }

    // Tests: back to the services of a fresh start.
    static void Reset() {
        IsCpiActive = CpiIsActive;
        GetMyRank = BackendRank;
        RequestGetLeaderboard = BackendLeaderboard;
        RequestGetLeaderboardAroundPlayer = BackendLeaderboardAround;
    }
};
