// "Menu_Main": the coin pill and settings at the top, the logo, the best score, the chosen
// character flying in a soft glow, the info row (collection, ranking, achievements, free
// coins) and the start buttons, which pop in when the countdown ends: the normal run and,
// beside it, the day's course with its date.
#include "engine/object.h"
#include "flight/char_body.h"
#include "framework/number_ui.h"
#include "lobby/lobby_menu_main.h"
#include "lobby/lobby_texts.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/sprite.h"
#include "ui/tweening.h"

namespace scenes::lobby {
namespace {

using engine::GameObject;

// Builds the lobby's main menu and fills the fields of its LobbyMenu_Main component. The component
// is added first because the later steps write buttons, labels and the character straight into it.
// Fixed captions come from text keys, while labels that show player data start empty or as a dash.
// The coin pill and settings button are anchored to the view's edges; the rest is placed from the
// menu's centre. Both start buttons are left switched off with a scale tween ready on them.
constexpr float kLogoY = 420, kBestCaptionY = 265, kBestY = 195, kCharacterY = 10;
constexpr float kInfoRowY = -250, kInfoSpread = 150, kInfoCaptionY = -78;
constexpr int kInfoButton = 104;
constexpr float kStartY = -450, kStartX = -100;
constexpr int kStartW = 380, kStartH = 130;
// Start spans -290 to 90 and the daily button 118 to 338, which leaves a gap of 28. Widening
// either one means moving the other.
constexpr float kDailyX = 228;
constexpr int kDailyW = 220;

const TextStyle kCaptionText{.size = 34, .color = palette::kCaption};

// An icon button of the info row with its caption under it.
GameObject* AddInfoButton(GameObject* menu, const std::string& name, const std::string& icon,
                          float x, ui::Label*& caption, const std::string& caption_name) {
    ui::Button* b = AddIconButton(menu, name, icon, RoundButton(kInfoButton, kDepthBox),
                                  {x, kInfoRowY, 0}, {0, 4, 0}, kDepthIcon);
    // Writes the new label through the reference, so callers can pass a menu field directly. The
    // caption's centre is 78 below the button's, 26 under its lower edge, and its width of 140
    // keeps it clear of neighbours 150 apart.
    caption = AddLabel(b->gameObject(), caption_name, "", kCaptionText, {0, kInfoCaptionY, 0}, 140);
    return b->gameObject();
}

}  // namespace

void BuildMainMenu(GameObject* menu_root, ui::Camera* cam) {
    GameObject* go = AddMenu(menu_root, "Menu_Main");
    auto* menu = go->AddComponent<LobbyMenu_Main>();

    // The pill's centre is 130 + 24 = 154 in from the left, which puts its edge 24 from the view's
    // side. It shares the inset of 70 from the top with the settings button, so the two line up.
    AddCoinPill(go, cam, ui::Anchor::Side::TopLeft, kCoinPillW / 2.0f + 24, -kTopBarInset);
    menu->btn_option = AddCornerButton(go, "btn_option", "icon_settings", cam,
                                       ui::Anchor::Side::TopRight, -kTopBarInset, -kTopBarInset)
                           ->gameObject();

    AddSprite(go, "logo", "logo_dorvik", kDepthBack, {0, kLogoY, 0});

    AddText(go, "lb_best_caption", "Lobby_BestScore", {.size = 36, .color = palette::kCaption},
            {0, kBestCaptionY, 0}, 520);
    ui::Label* best = AddLabel(go, "n_best_score", "", {.size = 96, .color = palette::kGold},
                               {0, kBestY, 0}, 480);
    NumberUI* n_best = AddCounter(best, NumberUI::Align::CENTER, 0.6f);
    n_best->isStartZero = true;
    // The menu keeps the counter, not the label under it, so the score is meant to be changed
    // through NumberUI.
    menu->n_best_score = n_best;

    // Groups the glow and the character so they move together. The glow is at the back depth 0 and
    // the body at 20, above the menu's icons and texts.
    GameObject* stage = AddNode(go, "stage", {0, kCharacterY, 0});
    ui::Sprite* glow = AddSprite(stage, "glow", "particle_soft", kDepthBack);
    glow->SetDimensions(420, 420);
    glow->color = palette::kGlow;
    menu->char_body = AddCharBody(stage, kDepthBody);
    menu->char_body->UpdateMotion(CharBody::MOTION::FLY);

    // The four buttons are spread evenly about the centre at -225, -75, 75 and 225. At 104 wide
    // they stand 46 apart; a fifth would need new factors for all of them.
    menu->btn_character = AddInfoButton(go, "btn_character", "icon_character", -1.5f * kInfoSpread,
                                        menu->lb_character_count, "lb_character_count");
    menu->btn_ranking = AddInfoButton(go, "btn_ranking", "icon_ranking", -0.5f * kInfoSpread,
                                      menu->lb_best_rank, "lb_best_rank");
    menu->btn_achievement = AddInfoButton(go, "btn_achievement", "icon_trophy", 0.5f * kInfoSpread,
                                          menu->lb_achievement, "lb_achievement");
    // This caption never changes with player data, so the menu has no field for it: a local takes
    // the label and the text key is bound to it below.
    ui::Label* free_caption = nullptr;
    menu->btn_cpi =
        AddInfoButton(go, "btn_cpi", "icon_video", 1.5f * kInfoSpread, free_caption, "lb_free");
    LobbyTexts::Bind(free_caption, "Lobby_FreeCoins");
    // A dash stands in until there is a value to show. This must come after the AddInfoButton
    // calls, which are what set these two pointers.
    menu->lb_best_rank->SetText("-");
    menu->lb_achievement->SetText("-");

    ui::Button* start =
        AddButton(go, "btn_start", {.skin = "button_green", .w = kStartW, .h = kStartH},
                  {kStartX, kStartY, 0});
    AddIcon(start, "icon_play", kDepthIcon, {-kStartW / 2.0f + 62, 4, 0});
    // The caption is moved right to clear the icon: 240 wide about 30, it spans -90 to 150, while
    // the icon is centred at -128.
    AddText(start->gameObject(), "lb_start", "Lobby_Start", {.size = 56}, {30, 4, 0},
            kStartW - 140);
    // Grows the button from 60% to full size in a quarter of a second. The values are set before
    // the button is switched off, so they are in place when it is first shown.
    auto* pop = start->gameObject()->AddComponent<ui::TweenScale>();
    pop->from = {0.6f, 0.6f, 1};
    pop->to = {1, 1, 1};
    pop->duration = 0.25f;
    start->gameObject()->SetActive(false);
    menu->btn_start = start->gameObject();

    ui::Button* daily =
        AddButton(go, "btn_daily", {.skin = "button_blue", .w = kDailyW, .h = kStartH},
                  {kDailyX, kStartY, 0});
    AddText(daily->gameObject(), "lb_daily", "Lobby_Daily", {.size = 40}, {0, 22, 0}, kDailyW - 30);
    // Empty until the menu fills in the date. It sits at -30 under the title at 22, both within
    // the button's half height of 65.
    menu->lb_daily_day = AddLabel(daily->gameObject(), "lb_daily_day", "",
                                  {.size = 28, .color = palette::kGold}, {0, -30, 0}, kDailyW - 30);
    auto* daily_pop = daily->gameObject()->AddComponent<ui::TweenScale>();
    // Copied from the start button's tween so the two pop in alike; a change to the values above
    // reaches both. The copy has to come after those values are set.
    daily_pop->from = pop->from;
    daily_pop->to = pop->to;
    daily_pop->duration = pop->duration;
    daily->gameObject()->SetActive(false);
    menu->btn_daily = daily->gameObject();
}

}  // namespace scenes::lobby
