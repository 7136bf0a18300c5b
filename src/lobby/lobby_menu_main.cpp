/*
 * Fills the main menu's labels, starts runs and leads to the other screens. Start adds the
 * listeners, and a login sets off the leaderboard requests that end in ShowRank. A normal run
 * starts at once, while a daily run first asks the backend for the time, and whichever comes
 * first, OnTime or the time-out in Update, starts it. GameConfig::daily_day carries the choice
 * into the game scene: empty for a normal run, otherwise the day. backend_ahead is shared by the
 * whole process, so a known clock outlives this menu.
 */
#include "lobby/lobby_menu_main.h"

#include <fmt/format.h>

#include <chrono>
#include <optional>

#include "backend/leaderboards.h"
#include "backend/play_fab_base.h"
#include "data/csv_data.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/time.h"
#include "engine/trace.h"
#include "flight/char_body.h"
#include "flight/core/daily_course.h"
#include "flight/game_config.h"
#include "framework/defines.h"
#include "framework/loading_ui.h"
#include "framework/number_ui.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_screen_fader.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_services.h"
#include "services/zelm_common.h"
#include "services/zelm_platform.h"
#include "ui/button.h"
#include "ui/label.h"

namespace {
const char* const kTopScore = ZelmDefines::StatisticName(ZelmDefines::LEADER_BOARD::TopScore);
constexpr int kLeaderboardPage = 100;
constexpr float kCharacterScale = 1.5f;
constexpr int kCharacterFps = 10;
constexpr float kFadeSeconds = 0.2f;

bool SignedIn() {
    return PlayFabBase::Instance() && PlayFabBase::Instance()->IsLogin();
}

void Unlock(Zelm_Platform::ACHIEVEMENT_KIND kind) {
    if (Zelm_Platform* platform = Zelm_Platform::Instance()) platform->SuccessAchievements(kind);
}
}  // namespace

namespace {
// Seconds the backend's clock is ahead of this device's; unknown until it answers.
std::optional<int64_t> backend_ahead;

int64_t DeviceSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// Adds the known offset to the device's clock. With the device at 23:58 and the backend 300
// seconds ahead, the sum is 00:03 and the next day is returned. Without an offset the device's
// clock decides alone.
std::string LobbyMenu_Main::Today() {
    return flight::DayOf(DeviceSeconds() + backend_ahead.value_or(0));
}

void LobbyMenu_Main::SetBackendTime(backend::client::DateTime time) {
    const int64_t backend =
        std::chrono::duration_cast<std::chrono::seconds>(time.time_since_epoch()).count();
    // Keeping the difference rather than the time lets Today go on counting between answers.
    backend_ahead = backend - DeviceSeconds();
}

bool LobbyMenu_Main::BackendTimeKnown() {
    return backend_ahead.has_value();
}

void LobbyMenu_Main::ForgetBackendTime() {
    backend_ahead.reset();
}

void LobbyMenu_Main::Start() {
    BindClick(btn_start, true);
    // Bound by hand because BindClick's start handler calls OnClickStart with daily left false.
    if (btn_daily)
        if (auto* b = btn_daily->GetComponent<ui::Button>())
            b->onClick.push_back([this] { OnClickStart(true); });
    EventManager::AddListener(PlayFabBase::RESPONSE_EVENT::GetTime, this, &LobbyMenu_Main::OnTime);
    ShowDay();
    for (engine::GameObject* b : {btn_option, btn_ranking, btn_character, btn_cpi, btn_achievement})
        BindClick(b, false);
    EventManager::AddListener(Zelm_Platform::EVENT::GET_ACHIEVEMENTS, this,
                              &LobbyMenu_Main::ShowAchievements);
    Zelm_Platform* platform = Zelm_Platform::Instance();
    // A dash stands in until GET_ACHIEVEMENTS brings ShowAchievements the real counts.
    if ((!platform || platform->achievement_total == 0) && lb_achievement)
        lb_achievement->SetText("-");
    using R = PlayFabBase::RESPONSE_EVENT;
    EventManager::AddListener(R::Login, this, &LobbyMenu_Main::OnLogin);
    EventManager::AddListener(R::GetLeaderBoard, this, &LobbyMenu_Main::OnLeaderBoard);
    EventManager::AddListener(R::GetLeaderBoardAround, this, &LobbyMenu_Main::OnLeaderBoardAround);
    // A login finished before this menu existed raises no new event for the listener above, so the
    // refresh is started here.
    if (SignedIn()) RefreshOnline();
}

// Each answer corrects the clock and the day shown, but it starts a run only while one is waiting.
// An answer after the time-out therefore cannot start a second run.
void LobbyMenu_Main::OnTime(backend::client::DateTime time) {
    SetBackendTime(time);
    ShowDay();
    if (time_wait_ >= 0) {
        // Ends the wait before starting, so Update does not time out and start the run again.
        time_wait_ = -1;
        GameConfig::daily_day = Today();
        StartRun();
    }
}

void LobbyMenu_Main::ShowDay() {
    if (lb_daily_day) lb_daily_day->SetText(Today());
}

void LobbyMenu_Main::OnLeaderBoard() {
    leaderboards::RequestAroundPlayer(kTopScore, 1);
}

void LobbyMenu_Main::BindClick(engine::GameObject* button, bool start) {
    if (!button) return;
    auto* b = button->GetComponent<ui::Button>();
    if (!b) return;
    if (start)
        b->onClick.push_back([this] { OnClickStart(); });
    else
        b->onClick.push_back([this, button] { OnClickButton(button); });
}

void LobbyMenu_Main::Open() {
    MenuBase::Open();
    ShowRank();
    RefreshLabels();
    if (char_body) {
        char_body->SetKind(CharBody::KindFromInt(UserData::Instance()->character_select));
        char_body->UpdateMotion(CharBody::MOTION::FLY);
        char_body->SetScale(kCharacterScale);
        char_body->SetFlySpeed(kCharacterFps);
    }
    StartCoroutine(ReviewQuestion(), "ReviewQuestion");
}

// Runs half a second after each opening, but asks only from a best score of 20 on and while
// is_review is unset: 19 is not asked, 20 is.
engine::Co LobbyMenu_Main::ReviewQuestion() {
    co_await engine::WaitSeconds(kReviewDelay);
    UserData& record = *UserData::Instance();
    if (record.best_score < kReviewScore || record.is_review) co_return;
    // Set before the player answers, so yes and no alike end the asking.
    record.is_review = true;
    auto info = ZelmDefines::Popup(NoticePopup::TYPE::YesOrNo, ZelmDefines::CSV::Lobby_Review);
    if (info)
        info->YesFunction = [](const std::any&) {
            if (Zelm_Common* common = Zelm_Common::Instance()) common->OpenMarket();
        };
}

void LobbyMenu_Main::RefreshLabels() {
    const UserData& record = *UserData::Instance();
    if (n_best_score) n_best_score->value(static_cast<float>(record.best_score));
    // Owned characters against all in the table: 3 of 12 shows "3/12".
    if (lb_character_count)
        lb_character_count->SetText(
            fmt::format("{}/{}", record.character_list.size(), CSVData::CharacterList.size()));
}

void LobbyMenu_Main::RefreshOnline() {
    RefreshLabels();
    // Checked again because OnLogin also gets here when the player is still signed out; labels and
    // achievements are refreshed either way.
    if (SignedIn()) leaderboards::RequestPage(kTopScore, 1, kLeaderboardPage);
    if (Zelm_Platform* platform = Zelm_Platform::Instance()) platform->GetAchievements();
}

void LobbyMenu_Main::ShowRank() {
    const int rank = leaderboards::MyRank(kTopScore);
    if (lb_best_rank) lb_best_rank->SetText(ZelmDefines::GetMyRankToString(rank));
    // Rank 1 earns both achievements and 2 to 100 only the second. Other values, such as 0 or 101,
    // unlock nothing.
    if (rank == 1) {
        Unlock(Zelm_Platform::ACHIEVEMENT_KIND::achievement_world_no_1_ranking);
        Unlock(Zelm_Platform::ACHIEVEMENT_KIND::achievement_top_100_world_rankings);
    } else if (rank >= 2 && rank <= 100) {
        Unlock(Zelm_Platform::ACHIEVEMENT_KIND::achievement_top_100_world_rankings);
    }
}

void LobbyMenu_Main::ShowAchievements() {
    Zelm_Platform* platform = Zelm_Platform::Instance();
    if (lb_achievement && platform)
        lb_achievement->SetText(
            fmt::format("[{}/{}]", platform->achievement_complete, platform->achievement_total));
}

void LobbyMenu_Main::OnClickButton(engine::GameObject* clicked) {
    using E = LobbyManager::EVENT;
    using P = LobbyManager::POPUP_LIST;
    using SFX = ZelmDefines::SFX_NAME;
    if (clicked == btn_option) {
        EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Option);
    } else if (clicked == btn_ranking) {
        // Checked before the sign-in, so an offline player gets the message at once instead of a
        // spinner.
        if (engine::Application::InternetReachability() == engine::Reachability::NotReachable) {
            ZelmDefines::PlaySFX(SFX::Error);
            ZelmDefines::Popup(NoticePopup::TYPE::Confirm, ZelmDefines::CSV::Base_Internet_Check);
            return;
        }
        ZelmDefines::PlaySFX(SFX::Button);
        if (SignedIn())
            OpenRanking();
        else
            SignInForRanking();
    } else if (clicked == btn_character) {
        ZelmDefines::PlaySFX(SFX::Button);
        EventManager::Broadcast(E::MENU_OPEN, LobbyManager::MENU_LIST::Menu_Character);
    } else if (clicked == btn_cpi) {
        ZelmDefines::PlaySFX(SFX::Button);
        if (LobbyServices::CpiActive()) EventManager::Broadcast(E::POPUP_OPEN, P::Popup_CPI);
    } else if (clicked == btn_achievement) {
        ZelmDefines::PlaySFX(SFX::Button);
        if (Zelm_Platform* platform = Zelm_Platform::Instance()) platform->ShowAchievementsUI();
    }
}

void LobbyMenu_Main::OpenRanking() {
    using E = LobbyManager::EVENT;
    // LobbyManager::Awake sets is_privacy on Android, so the privacy popup is skipped there.
    if (UserData::Instance()->is_privacy)
        EventManager::Broadcast(E::MENU_OPEN, LobbyManager::MENU_LIST::Menu_Ranking);
    else
        EventManager::Broadcast(E::POPUP_OPEN, LobbyManager::POPUP_LIST::Popup_Privacy);
}

void LobbyMenu_Main::SignInForRanking() {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend) return;
    // Set, with the spinner shown, before the login is retried, so that even an answer during the
    // call finds both ready for OnLogin.
    ranking_after_login_ = true;
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    backend->RetryLogin();  // a login already on its way is waited for
}

// Serves every login response. Unless SignInForRanking is waiting, it stops after the refresh, so
// a background login moves the player nowhere.
void LobbyMenu_Main::OnLogin() {
    RefreshOnline();
    if (!ranking_after_login_) return;
    // Cleared first, so a later login does not open the ranking again. The HIDE below pairs with
    // the SHOW in SignInForRanking.
    ranking_after_login_ = false;
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    if (SignedIn()) return OpenRanking();
    EventManager::Broadcast(LobbyManager::EVENT::POPUP_OPEN,
                            LobbyManager::POPUP_LIST::Popup_Option);
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                       ZelmDefines::GetLocalization("Lobby_Login_Failed"));
}

void LobbyMenu_Main::OnClickStart(bool daily) {
    // Blocks the normal start as well, so a wait cannot end in two runs.
    if (time_wait_ >= 0) return;  // a day's run is on its way
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    // Drops the day of an earlier daily run; otherwise a normal start would fly that day's course.
    GameConfig::daily_day.clear();
    if (!daily) return StartRun();
    // The day is the backend's: everyone flies the same course whatever their device says.
    PlayFabBase* backend = PlayFabBase::Instance();
    // With no login there is no backend to ask, so the best known clock picks the day without a
    // wait.
    if (!SignedIn() || !backend) {
        GameConfig::daily_day = Today();
        return StartRun();
    }
    // Starts the wait before the request, so an answer during the call is already taken as the one
    // waited for.
    time_wait_ = 0;
    backend->RequestGetTime();
}

// daily_day must be final by now: the trace below reads it, and the game scene follows.
void LobbyMenu_Main::StartRun() {
    if (!GameConfig::daily_day.empty())
        engine::Trace::Emit("daily_run", {{"day", GameConfig::daily_day}});
    ZelmDefines::StopMusic(kFadeSeconds);
    Zelm_ScreenFader* fader = Zelm_ScreenFader::Instance();
    // Without a fader there is no fade end to hang the scene change on, so it happens directly.
    if (!fader) {
        ZelmDefines::Go(Zelm_Scene::SceneName::SceneGame);
        return;
    }
    fader->Play(Zelm_ScreenFader::KIND::FADE_IN, kFadeSeconds);
    fader->ActionFinish = [] { ZelmDefines::Go(Zelm_Scene::SceneName::SceneGame); };
}

void LobbyMenu_Main::Update() {
    if (time_wait_ >= 0) {
        // Unscaled, so the limit is 3 real seconds whatever the time scale. Exactly 3 still waits;
        // the first frame above it starts the run.
        time_wait_ += engine::Time::UnscaledDeltaTime();
        if (time_wait_ > kTimeWait) {
            engine::LogWarning("The backend's clock did not answer: the day's course of {}",
                               Today());
            // As in OnTime, reset before StartRun, or the next frame would start the run once
            // more.
            time_wait_ = -1;
            GameConfig::daily_day = Today();
            StartRun();
        }
    }
    // Below 0 the countdown is over, so the code under it shows the buttons just once. With 0.01
    // left, a step of 0.016 gives -0.006 and shows them; landing exactly on 0 waits one more
    // frame.
    if (time_start < 0) return;
    time_start -= Defines::timeScale();
    if (time_start >= 0) return;
    if (btn_start) btn_start->SetActive(true);
    if (btn_daily) {
        // The day may have changed since Start wrote the label, so it is written again before the
        // button appears.
        ShowDay();
        btn_daily->SetActive(true);
    }
}
