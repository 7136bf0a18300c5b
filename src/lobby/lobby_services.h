#pragma once
// The lobby's seams to services that live outside the lobby: rewarded video, the store
// page, cross-promotion, the game service's achievements and the leaderboard cache. Each
// hook is empty until its service registers one; an empty hook behaves like an absent
// service (no video, nothing to promote, no sign-in, no rank), so the lobby never waits.
// The rank and leaderboard hooks start wired to the backend wrapper.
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
    // Plays a rewarded video; the callback gets true when it was watched to the end.
    static inline std::function<void(std::function<void(bool)>)> PlayVideo;
    // Opens the game's store page.
    static inline std::function<void()> OpenMarket;
    // Signed in and at least one promoted app to show.
    static inline std::function<bool()> IsCpiActive;
    // Game service: unlock an achievement by its name, show the achievements screen, ask for
    // the unlocked count (answered later), and the counts it knows.
    static inline std::function<void(const std::string&)> SuccessAchievements;
    static inline std::function<void()> ShowAchievementsUI;
    static inline std::function<void()> GetAchievements;
    static inline std::function<int()> AchievementComplete;
    static inline std::function<int()> AchievementTotal;
    // The player's 1-based position in the cached leaderboard pages, or -1.
    static inline std::function<int(const std::string&)> GetMyRank = BackendRank;
    // Leaderboard requests (dropped when not signed in).
    static inline std::function<void(const std::string&, int, int)> RequestGetLeaderboard =
        BackendLeaderboard;
    static inline std::function<void(const std::string&, int)> RequestGetLeaderboardAroundPlayer =
        BackendLeaderboardAround;

    // The same, as calls that do nothing (or answer "absent") without a hook.
    static bool CpiActive() { return IsCpiActive && IsCpiActive(); }
    static void Achievement(const std::string& name) {
        if (SuccessAchievements) SuccessAchievements(name);
    }
    static int Complete() { return AchievementComplete ? AchievementComplete() : 0; }
    static int Total() { return AchievementTotal ? AchievementTotal() : 0; }
    static int MyRank(const std::string& board) { return GetMyRank ? GetMyRank(board) : -1; }

    // Tests: back to no services at all.
    static void Reset() {
        PlayVideo = nullptr;
        OpenMarket = nullptr;
        IsCpiActive = nullptr;
        SuccessAchievements = nullptr;
        ShowAchievementsUI = nullptr;
        GetAchievements = nullptr;
        AchievementComplete = nullptr;
        AchievementTotal = nullptr;
        GetMyRank = BackendRank;
        RequestGetLeaderboard = BackendLeaderboard;
        RequestGetLeaderboardAroundPlayer = BackendLeaderboardAround;
    }
};
