#pragma once
// The result popup, opened after game over: decides record or not, settles the best score
// and the coin balance in the player record and saves it on the device, posts the score and
// the coin total (a run below full game speed keeps its score off the world board, and says
// so), reports achievements, shows the world rank when the leaderboard answers,
// and offers retry (the game again) or main (the lobby, saved on the way out).
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/play_fab_records.h"
#include "framework/popup_base.h"
#include "services/zelm_platform.h"

namespace engine {
class GameObject;
}
namespace ui {
class Button;
class Label;
class Sprite;
}  // namespace ui

class PopupGameResult : public PopupBase {
public:
    engine::GameObject* go_best_score = nullptr;    // record layout
    engine::GameObject* go_normal_score = nullptr;  // normal layout
    ui::Button* btn_retry = nullptr;
    ui::Button* btn_retry_best = nullptr;
    ui::Button* btn_main = nullptr;
    ui::Button* btn_main_best = nullptr;
    engine::GameObject* image = nullptr;    // record decoration
    ui::Sprite* slider_progress = nullptr;  // a filled sprite
    ui::Label* lb_progress = nullptr;
    ui::Label* lb_score = nullptr;
    ui::Label* lb_best_score = nullptr;
    ui::Label* lb_rank = nullptr;
    // Shown when a slower run was kept off the world board, when the run was sent to be
    // checked, and when the service refused it (with its reason).
    ui::Label* lb_off_board = nullptr;

    void Awake() override;
    void OpenPopup() override;

    void ClickRetry();
    void ClickMain();

    // The leaderboard's answer with the player's rank on "TopScore": shown when above 0 and
    // the popup is still up.
    void OnRankAnswer(int rank);

    // The rank chain while the popup is up: the popup's opening, and the answer to the run
    // sent to be checked (the board may hold it now), ask for the top of the board, the top
    // asks for the player's own row, and that row is the rank shown.
    void AskRank();
    void OnRunChecked(const std::string& function, const nlohmann::json& result);
    void ShowRunAnswer(const nlohmann::json& result);
    void ShowBoardNote(const std::string& text);
    void OnTopPage();
    void OnOwnRow();

    // The achievements a best score earns, in report order.
    static std::vector<Zelm_Platform::ACHIEVEMENT_KIND> AchievementsFor(int best_score);

private:
    void Settle();
    bool settled_ = false;  // this run's result is in the record
};
