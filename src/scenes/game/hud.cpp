// The heads-up display: the whole screen is the jump button, and above it the score (big,
// centred at the top, with the best badge under it once beaten), the coin total at the top
// left, the pause button at the top right and the start hint (the chosen character and a
// tapping finger). A run played back says "replay" at the top; a watched run has a back
// button where the coins are.
#include "engine/object.h"
#include "flight/game_manager.h"
#include "flight/guide_ui.h"
#include "flight/run_tape.h"
#include "flight/watch.h"
#include "framework/number_ui.h"
#include "scenes/game/game_screens.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/device_hint.h"
#include "ui/sprite.h"

namespace scenes::game {
namespace {

using engine::GameObject;

constexpr float kJumpArea = 4000;  // wider and higher than any view
constexpr int kDepthJump = -1000, kDepthHud = 10;
constexpr float kScoreTop = 150, kBestTop = 250, kCoinInset = 60, kPauseInset = 70;
constexpr int kPauseHit = 88;
// The start hint's key cap (keyboard) and button (controller), under the tapping finger.
constexpr int kHintKeyW = 180, kHintH = 60, kHintPad = 72;
constexpr float kHintY = -165;
constexpr int kReplayW = 240, kReplayH = 60;
constexpr float kReplayTop = 62;  // between the corner buttons, above the score

// Under the tap icon: the key or button that flies, for whoever plays by keys or controller.
void AddDeviceHint(GameObject* guide) {
    auto* hint = guide->AddComponent<ui::DeviceHint>();
    ui::Sprite* key =
        AddSliced(guide, "hint_keys", "panel_light", kHintKeyW, kHintH, 21, {60, kHintY, 0});
    key->color = palette::kPill;
    AddText(key->gameObject(), "lb_key", "Game_Hint_Space", {.size = 30, .depth = 22}, {0, 2, 0},
            kHintKeyW - 24);
    ui::Sprite* pad = AddSprite(guide, "hint_pad", "button_round_normal", 21, {60, kHintY, 0});
    pad->SetDimensions(kHintPad, kHintPad);
    AddLabel(pad->gameObject(), "lb_pad", "A", {.size = 34, .depth = 22}, {0, 3, 0}, kHintPad);
    hint->keys = key->gameObject();
    hint->pad = pad->gameObject();
}

// The "replay" pill at the top between the corners; while watching, back (top left, in the
// coins' place).
void AddReplayHud(GameObject* hud, ui::Camera* cam, GameManager* gm, GameObject* coin) {
    const engine::Vec2 view = ui::Camera::ViewSize();
    ui::Sprite* pill = AddSliced(hud, "go_replay", "panel_light", kReplayW, kReplayH, kDepthHud,
                                 {0, view.y / 2 - kReplayTop, 0});
    pill->color = palette::kHelp;
    AnchorTo(pill->gameObject(), cam, ui::Anchor::Side::Top, 0, -kReplayTop);
    AddText(pill->gameObject(), "lb_replay", "Game_Replay", {.size = 34, .depth = kDepthHud + 1},
            {0, 2, 0}, kReplayW - 30);
    if (!watch::Active()) return;
    coin->SetActive(false);
    ui::Button* back =
        AddIconButton(hud, "btn_watch_back", "icon_back",
                      {.skin = "button_round",
                       .sliced = false,
                       .depth = kDepthHud,
                       .hitW = kPauseHit,
                       .hitH = kPauseHit},
                      {-view.x / 2 + kPauseInset, view.y / 2 - kPauseInset, 0}, {}, kDepthHud + 1);
    AnchorTo(back->gameObject(), cam, ui::Anchor::Side::TopLeft, kPauseInset, -kPauseInset);
    auto* control = hud->AddComponent<watch::Control>();
    control->btn_back = back;
    control->btn_jump = gm->btn_jump;
    control->go_best = gm->go_best_score;
}

}  // namespace

void BuildHud(GameObject* ui_root, ui::Camera* cam, GameManager* gm) {
    const engine::Vec2 view = ui::Camera::ViewSize();
    gm->btn_jump = AddScreenButton(ui_root, "btn_jump", kJumpArea, kDepthJump);

    GameObject* hud = GameObject::Create("HUD", ui_root);
    gm->lb_score = AddLabel(hud, "lb_score", "0",
                            {.size = 110, .depth = kDepthHud, .effectColor = palette::kShadow},
                            {0, view.y / 2 - kScoreTop, 0}, 400, 130);
    AnchorTo(gm->lb_score->gameObject(), cam, ui::Anchor::Side::Top, 0, -kScoreTop);

    ui::Sprite* best =
        AddSprite(hud, "go_best_score", "badge_best", kDepthHud, {0, view.y / 2 - kBestTop, 0});
    AnchorTo(best->gameObject(), cam, ui::Anchor::Side::Top, 0, -kBestTop);
    // The word shrinks into the ribbon's middle band (104 x 40, 4 units above its centre).
    AddText(best->gameObject(), "lb_text", "Game_Best", {.size = 24, .depth = kDepthHud + 1},
            {0, 4, 0}, 88, 32);
    best->gameObject()->SetActive(false);
    gm->go_best_score = best->gameObject();

    GameObject* coin = AddNode(hud, "coin", {-view.x / 2 + kCoinInset, view.y / 2 - kCoinInset, 0});
    AnchorTo(coin, cam, ui::Anchor::Side::TopLeft, kCoinInset, -kCoinInset);
    AddSprite(coin, "icon_coin", "icon_coin", kDepthHud);
    ui::Label* lb_coin = AddLabel(coin, "n_coin", "",
                                  {.size = 48,
                                   .depth = kDepthHud,
                                   .effectColor = palette::kShadow,
                                   .alignment = ui::Label::Alignment::Left},
                                  {44, 0, 0}, 300, 60);
    NumberUI* n_coin = AddCounter(lb_coin, NumberUI::Align::LEFT, 0.5f);
    gm->n_coin = n_coin;

    gm->btn_pause =
        AddIconButton(hud, "btn_pause", "icon_pause",
                      {.skin = "button_round",
                       .sliced = false,
                       .depth = kDepthHud,
                       .hitW = kPauseHit,
                       .hitH = kPauseHit},
                      {view.x / 2 - kPauseInset, view.y / 2 - kPauseInset, 0}, {}, kDepthHud + 1);
    AnchorTo(gm->btn_pause->gameObject(), cam, ui::Anchor::Side::TopRight, -kPauseInset,
             -kPauseInset);

    GameObject* guide_go = AddNode(ui_root, "guide_ui", {0, -220, 0});
    auto* guide = guide_go->AddComponent<GuideUI>();
    guide->spr_char = AddSprite(guide_go, "spr_char", "char_0_fly_2", 20);
    AddSprite(guide_go, "icon_tap", "icon_tap", 21, {60, -80, 0});
    AddDeviceHint(guide_go);
    guide_go->SetActive(false);
    gm->guide_ui = guide;
    if (RunTape::ReplayRun()) AddReplayHud(hud, cam, gm, coin);
}

}  // namespace scenes::game
