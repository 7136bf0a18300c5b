#pragma once
// The lobby's seams to cross-promotion and the leaderboard cache. Each hook is empty until
// its service registers one; an empty hook behaves like an absent service (nothing to
// promote, no rank), so the lobby never waits. The rank and leaderboard hooks start wired to
// the backend wrapper. The game service, the adverts and the store page are called directly
// (services/).
#include <functional>
#include <string>

#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"

class LobbyServices {
private:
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
    static inline std::function<bool()> IsCpiActive;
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
        IsCpiActive = nullptr;
        GetMyRank = BackendRank;
        RequestGetLeaderboard = BackendLeaderboard;
        RequestGetLeaderboardAroundPlayer = BackendLeaderboardAround;
    }
};
