// "Popup_GameResult": the result of a run on a blue plate: the score, the best score and the
// rank, then retry and home. A run that beats the record shows the record ribbon and stars
// instead of "Game Over" (its own pair of buttons, so each layout keeps its names).
#include "engine/object.h"
#include "flight/popup_game_result.h"
#include "scenes/game/game_screens.h"
#include "ui/button.h"
#include "ui/sprite.h"

namespace scenes::game {
namespace {

using engine::GameObject;

constexpr int kResultWidth = 600, kResultHeight = 720;
constexpr float kResultTitleY = 300, kScoreCaptionY = 190, kScoreY = 100, kBestY = -30,
                kRankY = -110;
constexpr float kResultButtonY = -250, kResultButtonSpread = 135;

// Retry and home, side by side under the plate.
void AddRetryAndHome(GameObject* layout, const std::string& suffix, ui::Button*& retry,
                     ui::Button*& home) {
    retry = AddPopupButton(layout, "btn_retry" + suffix, "button_green", "icon_retry",
                           {-kResultButtonSpread, kResultButtonY, 0});
    home = AddPopupButton(layout, "btn_main" + suffix, "button_blue", "icon_home",
                          {kResultButtonSpread, kResultButtonY, 0});
}

// The progress bar is part of the popup but carries nothing in this game.
void AddProgress(GameObject* root, PopupGameResult* p) {
    GameObject* progress = AddNode(root, "progress", {0, kRankY - 60, 0});
    AddSliced(progress, "progress_bg", "progress_bg", 420, 36, 3);
    ui::Sprite* fill = AddSprite(progress, "slider_progress", "progress_fill", 4);
    fill->type = ui::Sprite::Type::Filled;
    fill->SetDimensions(408, 24);
    p->slider_progress = fill;
    p->lb_progress =
        AddLabel(progress, "lb_progress", "", PopupText(24, palette::kCaption), {}, 400);
    progress->SetActive(false);
}

}  // namespace

void BuildResultPopup(GameObject* popup_root) {
    PopupFrame f = AddPopupFrame(popup_root, "Popup_GameResult",
                                 {.box = "panel_blue", .w = kResultWidth, .h = kResultHeight});
    GameObject* root = f.root;
    auto* p = f.popup->AddComponent<PopupGameResult>();
    p->is_blur = true;
    p->root = root;

    // The record decoration: stars beside the score.
    GameObject* image = AddNode(root, "image", {0, kScoreY, 0});
    for (float x : {-200.0f, 200.0f})
        AddSprite(image, "star", "icon_star", 3, {x, 0, 0})->color = palette::kGold;
    p->image = image;

    AddText(root, "lb_score_caption", "Game_Score", PopupText(40, palette::kCaption),
            {0, kScoreCaptionY, 0}, 480);
    p->lb_score = AddLabel(root, "lb_score", "0", PopupText(120), {0, kScoreY, 0}, 480);

    GameObject* best = AddNode(root, "best", {0, kBestY, 0});
    AddSprite(best, "icon_trophy", "icon_trophy", 5, {-70, 0, 0});
    p->lb_best_score =
        AddLabel(best, "lb_best_score", "0", PopupText(60, palette::kGold), {40, 0, 0}, 200);

    GameObject* rank = AddNode(root, "rank", {0, kRankY, 0});
    AddSprite(rank, "icon_ranking", "icon_ranking", 5, {-70, 0, 0});
    p->lb_rank = AddLabel(rank, "lb_rank", "-", PopupText(48, palette::kCaption), {40, 0, 0}, 200);

    AddProgress(root, p);
    p->lb_off_board = AddLabel(root, "lb_off_board", "", PopupText(26, palette::kCaption),
                               {0, kRankY - 62, 0}, 540);

    GameObject* normal = GameObject::Create("go_normal_score", root);
    AddText(normal, "title", "Game_Over", PopupText(64), {0, kResultTitleY, 0}, 480);
    AddRetryAndHome(normal, "", p->btn_retry, p->btn_main);
    p->go_normal_score = normal;

    GameObject* record = GameObject::Create("go_best_score", root);
    ui::Sprite* badge =
        AddSprite(record, "badge_new_record", "badge_new_record", 6, {0, kResultTitleY, 0});
    badge->SetDimensions(badge->width * 3 / 2, badge->height * 3 / 2);
    // The ribbon's middle band, at the badge's 1.5x: 270 x 75, 10 units above its centre.
    TextStyle ribbon = PopupText(36);
    ribbon.effectDistance = 3;
    ribbon.depth = 7;
    AddText(badge->gameObject(), "lb_new_record", "Game_NewRecord", ribbon, {0, 10, 0}, 240, 54);
    AddRetryAndHome(record, "_best", p->btn_retry_best, p->btn_main_best);
    p->go_best_score = record;
    record->SetActive(false);

    f.popup->SetActive(false);
}

}  // namespace scenes::game
