// "Popup_Pause": the paused sign on a purple plate, with leave (home) and continue. It is
// blurred over the game and pops in a little as it opens.
#include "engine/object.h"
#include "flight/popup_pause.h"
#include "scenes/game/game_screens.h"
#include "ui/sprite.h"
#include "ui/tweening.h"

namespace scenes::game {
namespace {
constexpr int kPauseWidth = 540, kPauseHeight = 440;
constexpr float kPauseIconY = 90, kPauseButtonY = -90, kPauseButtonSpread = 130;
}  // namespace

void BuildPausePopup(engine::GameObject* popup_root) {
    PopupFrame f = AddPopupFrame(popup_root, "Popup_Pause",
                                 {.box = "panel_purple", .w = kPauseWidth, .h = kPauseHeight});
    auto* p = f.popup->AddComponent<PopupPause>();
    p->is_blur = true;
    p->root = f.root;

    AddSprite(f.root, "icon_pause", "icon_pause", 5, {0, kPauseIconY + 30, 0})
        ->SetDimensions(96, 96);
    AddText(f.root, "title", "Game_Pause", PopupText(52), {0, kPauseIconY - 50, 0}, 480);
    p->btn_continue = AddPopupButton(f.root, "btn_continue", "button_green", "icon_play",
                                     {kPauseButtonSpread, kPauseButtonY, 0});
    p->btn_out = AddPopupButton(f.root, "btn_out", "button", "icon_home",
                                {-kPauseButtonSpread, kPauseButtonY, 0});
    FocusFirst(p->btn_continue->gameObject());  // a key player resumes, not leaves, by default

    // Time is stopped while paused, so the pop runs on real time.
    auto* tween = f.root->AddComponent<ui::TweenScale>();
    tween->from = {0.85f, 0.85f, 1};
    tween->to = {1, 1, 1};
    tween->duration = 0.18f;
    tween->ignoreTimeScale = true;
    p->tween = tween;

    f.popup->SetActive(false);
}

}  // namespace scenes::game
