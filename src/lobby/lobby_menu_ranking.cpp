/*
 * Switches one list between the all-time top score board and the daily boards. Start hooks up the
 * buttons and the backend's time answer, then sets captions and board name without loading the
 * list. From then on a tap changes daily_ or days_ago_ first and calls ShowBoard(true), which
 * derives the captions, the arrows and the board name from those fields and opens the list. The
 * first switch to the daily boards may wait for the backend's clock, with time_asked_ marking the
 * wait.
 */
#include "lobby/lobby_menu_ranking.h"

#include "backend/leaderboards.h"
#include "backend/play_fab_base.h"
#include "engine/object.h"
#include "engine/trace.h"
#include "flight/core/daily_course.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_menu_main.h"
#include "lobby/ranking_best_score.h"
#include "ui/button.h"
#include "ui/label.h"

void LobbyMenu_Ranking::Start() {
    for (engine::GameObject* b :
         {btn_main, btn_option, btn_change_name, btn_board, btn_prev_day, btn_next_day}) {
        if (!b) continue;
        if (auto* button = b->GetComponent<ui::Button>())
            button->onClick.push_back([this, b] { OnClick(b); });
    }
    EventManager::AddListener(PlayFabBase::RESPONSE_EVENT::GetTime, this,
                              &LobbyMenu_Ranking::OnTime);
    ShowBoard(false);
}

// Answers also arrive that this menu did not ask for, since the lobby requests the time too. Those
// only update the clock; the board opens when time_asked_ is set.
void LobbyMenu_Ranking::OnTime(backend::client::DateTime time) {
    LobbyMenu_Main::SetBackendTime(time);
    if (!time_asked_) return;
    time_asked_ = false;
    OpenDaily();
}

void LobbyMenu_Ranking::OpenDaily() {
    daily_ = true;
    days_ago_ = 0;
    // Kept while the player pages through days, so a date change cannot shift the boards: with
    // today_ 200 and days_ago_ 3 the list shows day 197. A date without a day number counts as 0.
    today_ = flight::DayNumber(LobbyMenu_Main::Today()).value_or(0);
    ShowBoard(true);
}

void LobbyMenu_Ranking::OnClick(engine::GameObject* clicked) {
    using E = LobbyManager::EVENT;
    using P = LobbyManager::POPUP_LIST;
    if (clicked == btn_main) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
        EventManager::Broadcast(E::MENU_OPEN, LobbyManager::MENU_LIST::Menu_Main);
    } else if (clicked == btn_option) {
        EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Option);
    } else if (clicked == btn_change_name) {
        EventManager::Broadcast(E::POPUP_OPEN, P::Popup_ChangeName);
    } else if (clicked == btn_board) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        if (daily_) {
            daily_ = false;
            ShowBoard(true);
            return;
        }
        // The days are the backend's: ask its clock once when it has not told it yet.
        PlayFabBase* backend = PlayFabBase::Instance();
        // A second tap while it is silent goes on with the device's clock.
        if (!LobbyMenu_Main::BackendTimeKnown() && backend && backend->IsLogin() && !time_asked_) {
            backend->RequestGetTime();
            time_asked_ = true;
            return;
        }
        // Cleared so that a late answer only sets the clock and does not throw the player back to
        // today's board.
        time_asked_ = false;
        OpenDaily();
    } else if (clicked == btn_prev_day && daily_ && days_ago_ < kDaysBack) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        ++days_ago_;
        ShowBoard(true);
    } else if (clicked == btn_next_day && daily_ && days_ago_ > 0) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        --days_ago_;
        ShowBoard(true);
    }
}

void LobbyMenu_Ranking::ShowBoard(bool reload) {
    const int64_t day = today_ - days_ago_;
    if (btn_prev_day) btn_prev_day->SetActive(daily_ && days_ago_ < kDaysBack);
    if (btn_next_day) btn_next_day->SetActive(daily_ && days_ago_ > 0);
    if (lb_all_time) lb_all_time->SetActive(!daily_);
    if (lb_day) {
        lb_day->SetText(daily_ ? flight::DayName(day) : std::string());
        lb_day->gameObject()->SetActive(daily_);
    }
    if (!ranking) return;
    const std::string board = daily_
                                  ? leaderboards::VersionBoard(flight::kDailyStatistic, day)
                                  : ZelmDefines::StatisticName(ZelmDefines::LEADER_BOARD::TopScore);
    // A reload goes on even when the name is unchanged, so the list is opened again.
    if (board == ranking->leaderboard_name && !reload) return;
    ranking->leaderboard_name = board;
    if (reload) {
        engine::Trace::Emit("ranking_board", {{"board", board}});
        ranking->Open();
    }
}
