#pragma once
// The lobby's seams to services that are still being wired: cross-promotion and the
// leaderboard cache. Each hook is empty until its service registers one; an empty hook
// behaves like an absent service (nothing to promote, no rank), so the lobby never waits.
// The game service, the adverts and the store page are called directly (services/).
#include <functional>
#include <string>

class LobbyServices {
public:
    // Signed in and at least one promoted app to show.
    static inline std::function<bool()> IsCpiActive;
    // The player's 1-based position in the cached leaderboard pages, or -1.
    static inline std::function<int(const std::string&)> GetMyRank;
    // Leaderboard requests (dropped when not signed in).
    static inline std::function<void(const std::string&, int, int)> RequestGetLeaderboard;
    static inline std::function<void(const std::string&, int)> RequestGetLeaderboardAroundPlayer;

    // The same, as calls that do nothing (or answer "absent") without a hook.
    static bool CpiActive() { return IsCpiActive && IsCpiActive(); }
    static int MyRank(const std::string& board) { return GetMyRank ? GetMyRank(board) : -1; }

    // Tests: back to no services at all.
    static void Reset() {
        IsCpiActive = nullptr;
        GetMyRank = nullptr;
        RequestGetLeaderboard = nullptr;
        RequestGetLeaderboardAroundPlayer = nullptr;
    }
};
