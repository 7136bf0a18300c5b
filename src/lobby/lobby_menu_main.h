#pragma once
// The lobby's main menu: the chosen character flying in place, the best score, the world
// rank, the character count and the achievement count, and the buttons that start a run
// (the normal one or the day's course) and open the other screens (through the lobby
// controller's events). The start buttons show after time_start seconds of shown main menu,
// once per lobby entry.
#include <string>

#include "backend/client/json_read.h"
#include "engine/component.h"
#include "engine/coroutine.h"
#include "framework/menu_base.h"

namespace engine {
class GameObject;
}
namespace ui {
class Label;
}
class NumberUI;
class CharBody;

class LobbyMenu_Main : public MenuBase {
public:
    static constexpr int kReviewScore = 20;
    static constexpr float kReviewDelay = 0.5f;
    // The day's course asked for: the backend's clock is asked first, for this many seconds
    // at most (then the clock last known, else the device's, decides the day).
    static constexpr float kTimeWait = 3;

    engine::GameObject* btn_start = nullptr;
    engine::GameObject* btn_daily = nullptr;  // the day's course, the same for every player
    ui::Label* lb_daily_day = nullptr;        // the day it flies
    engine::GameObject* btn_option = nullptr;
    engine::GameObject* btn_ranking = nullptr;
    engine::GameObject* btn_character = nullptr;
    engine::GameObject* btn_achievement = nullptr;
    engine::GameObject* btn_cpi = nullptr;
    NumberUI* n_best_score = nullptr;
    ui::Label* lb_character_count = nullptr;
    ui::Label* lb_best_rank = nullptr;
    ui::Label* lb_achievement = nullptr;
    CharBody* char_body = nullptr;
    float time_start = 5;

    void Open() override;
    void Start() override;
    void Update() override;
    bool WantsUpdate() const override { return true; }

    void RefreshLabels();
    void RefreshOnline();
    void ShowRank();
    void ShowAchievements();
    void OnClickButton(engine::GameObject* clicked);
    void OnClickStart(bool daily = false);

    // "YYYY-MM-DD" of today (UTC) on the backend's clock once it has answered, else on this
    // device's.
    static std::string Today();
    // The backend's time, as the lobby fetches it.
    static void SetBackendTime(backend::client::DateTime time);
    static bool BackendTimeKnown();
    static void ForgetBackendTime();  // for tests: as at the game's start

private:
    // The rank chain: a login refreshes, the top page asks for the player's own row, and
    // that row shows the rank.
    void OnLogin();
    // The ranking asked for while signed out: a fresh login first, with the spinner up; the
    // ranking when it succeeds, the settings (with their sign-in) when it does not.
    void SignInForRanking();
    void OpenRanking();
    bool ranking_after_login_ = false;
    void OnLeaderBoard();
    void OnLeaderBoardAround() { ShowRank(); }
    engine::Co ReviewQuestion();
    void BindClick(engine::GameObject* button, bool start);
    void OnTime(backend::client::DateTime time);
    void ShowDay();
    void StartRun();
    float time_wait_ = -1;  // seconds waited for the backend's clock; < 0: not waiting
};
