#include "flight/popup_game_result.h"

#include <fmt/format.h>

#include "backend/leaderboards.h"
#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"
#include "data/comfort.h"
#include "data/user_data.h"
#include "engine/object.h"
#include "flight/game_config.h"
#include "flight/run_tape.h"
#include "framework/zelm_defines.h"
#include "services/zelm_platform.h"
#include "ui/button.h"
#include "ui/label.h"
#include "ui/sprite.h"

namespace {
constexpr float kInterstitialInterval = 120;  // seconds between full-screen adverts
constexpr int kAchievementStep = 10;
// One every kAchievementStep points, in order.
using Kind = Zelm_Platform::ACHIEVEMENT_KIND;
constexpr Kind kPointKinds[] = {
    Kind::achievement_10_points_achieved, Kind::achievement_20_points_achieved,
    Kind::achievement_30_points_achieved, Kind::achievement_40_points_achieved,
    Kind::achievement_50_points_achieved, Kind::achievement_60_points_achieved,
    Kind::achievement_70_points_achieved, Kind::achievement_80_points_achieved,
    Kind::achievement_90_points_achieved, Kind::achievement_100_points_achieved};
const char* const kTopScore = ZelmDefines::StatisticName(ZelmDefines::LEADER_BOARD::TopScore);
constexpr int kTopPageStart = 1, kTopPageSize = 100;

void Bind(ui::Button* button, PopupGameResult* popup, void (PopupGameResult::*click)()) {
    if (!button) return;
    auto watch = popup->Watch();
    button->onClick.push_back([popup, watch, click] {
        if (watch.Alive()) (popup->*click)();
    });
}
}  // namespace

void PopupGameResult::Awake() {
    PopupBase::Awake();
    Bind(btn_retry, this, &PopupGameResult::ClickRetry);
    Bind(btn_retry_best, this, &PopupGameResult::ClickRetry);
    Bind(btn_main, this, &PopupGameResult::ClickMain);
    Bind(btn_main_best, this, &PopupGameResult::ClickMain);
    if (slider_progress) slider_progress->fill_amount = 0;
    if (lb_progress) lb_progress->SetText("");
    if (lb_rank) lb_rank->SetText("-");
    if (image) image->SetActive(false);
    if (lb_off_board) lb_off_board->gameObject()->SetActive(false);
    using R = PlayFabBase::RESPONSE_EVENT;
    EventManager::AddListener(R::CloudScript, this, &PopupGameResult::OnRunChecked);
    EventManager::AddListener(R::GetLeaderBoard, this, &PopupGameResult::OnTopPage);
    EventManager::AddListener(R::GetLeaderBoardAround, this, &PopupGameResult::OnOwnRow);
}

void PopupGameResult::AskRank() {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!isActive() || !backend || !backend->IsLogin()) return;
    leaderboards::RequestPage(kTopScore, kTopPageStart, kTopPageSize);
}

void PopupGameResult::OnRunChecked(const std::string& function, const nlohmann::json& result) {
    if (function != "submitRun" || !isActive()) return;
    ShowRunAnswer(result);
    AskRank();
}

void PopupGameResult::ShowRunAnswer(const nlohmann::json& result) {
    if (result.is_object() && result.value("Accepted", true) == false) {
        // Why the board did not take it, in the service's word (Differs, FutureVersion, ...).
        std::string text = ZelmDefines::GetLocalization("Game_RunRefused");
        const std::string reason = result.contains("Reason") && result["Reason"].is_string()
                                       ? result["Reason"].get<std::string>()
                                       : std::string("?");
        if (const size_t at = text.find("{0}"); at != std::string::npos)
            text.replace(at, 3, TextPrefix(reason, 32));
        ShowBoardNote(text);
    } else if (lb_off_board && RunTape::LastRunSent()) {
        lb_off_board->gameObject()->SetActive(false);  // taken: the rank says the rest
    }
}

void PopupGameResult::ShowBoardNote(const std::string& text) {
    if (!lb_off_board) return;
    lb_off_board->SetText(text);
    lb_off_board->gameObject()->SetActive(true);
}

void PopupGameResult::OnTopPage() {
    if (!isActive()) return;
    leaderboards::RequestAroundPlayer(kTopScore, 1);
}

void PopupGameResult::OnOwnRow() {
    if (isActive()) OnRankAnswer(leaderboards::MyRank(kTopScore));
}

void PopupGameResult::OpenPopup() {
    PopupBase::OpenPopup();
    UserData* user = UserData::Instance();
    // Decided before anything is written: the record is against the best score as it was.
    const bool record = GameConfig::IsRecordScore();
    if (go_best_score) go_best_score->SetActive(record);
    if (go_normal_score) go_normal_score->SetActive(!record);
    if (!settled_) {
        if (record) {
            if (image) image->SetActive(true);
            ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::BestScore);
        } else {
            user->ShowInterstitial(kInterstitialInterval);
        }
        Settle();
    }
    if (lb_score) lb_score->SetText(fmt::format("{0}", GameConfig::score));
    if (lb_best_score) lb_best_score->SetText(fmt::format("{0}", user->best_score));
}

void PopupGameResult::Settle() {
    // Once per run: opening the popup again must not pay the run's coins twice.
    settled_ = true;
    UserData* user = UserData::Instance();
    if (GameConfig::IsBestScore()) user->best_score = GameConfig::score;
    user->coin += GameConfig::coin;
    user->Save("empty", true);
    // A slower run is a fine run for the player's own best, but not a fair one on the world
    // board; the coin balance is the player's own and still goes up. The best score itself
    // goes as the run's record when the run ends (RunTape), never as a number.
    if (!comfort::OnWorldBoard() && lb_off_board) {
        std::string text = ZelmDefines::GetLocalization("Game_OffBoard");
        if (const size_t at = text.find("{0}"); at != std::string::npos)
            text.replace(at, 3, std::to_string(comfort::GameSpeed()));
        lb_off_board->SetText(text);
        lb_off_board->gameObject()->SetActive(true);
    } else if (const auto& answer = RunTape::LastRunAnswer()) {
        ShowRunAnswer(*answer);  // the service answered before the popup opened
    } else if (RunTape::LastRunSent()) {
        ShowBoardNote(ZelmDefines::GetLocalization("Game_RunSent"));
    }
    user->UploadScore(ZelmDefines::StatisticName(ZelmDefines::LEADER_BOARD::Coin),
                      static_cast<int64_t>(user->coin));
    // The rank as the board has it now (once the player agreed to the boards); asked again when
    // the run sent to be checked is answered.
    if (user->is_privacy && !user->is_ban && GameConfig::score > 0) AskRank();
    // Reported at every game over, also when already unlocked: the service keeps the first.
    if (Zelm_Platform* platform = Zelm_Platform::Instance())
        for (Kind kind : AchievementsFor(user->best_score)) platform->SuccessAchievements(kind);
}

std::vector<Zelm_Platform::ACHIEVEMENT_KIND> PopupGameResult::AchievementsFor(int best_score) {
    std::vector<Kind> kinds{Kind::achievement_meet_the_universe};
    int points = kAchievementStep;
    for (Kind kind : kPointKinds) {
        if (best_score < points) break;
        kinds.push_back(kind);
        points += kAchievementStep;
    }
    return kinds;
}

void PopupGameResult::OnRankAnswer(int rank) {
    if (!isActive() || !lb_rank) return;  // the player has left the popup
    if (rank > 0) lb_rank->SetText(fmt::format("{0}", rank));
}

void PopupGameResult::ClickRetry() {
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneGame);
}

void PopupGameResult::ClickMain() {
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);
    UserData::Instance()->Save("SaveScore", true);
}
