// "Popup_Option": the settings on a blue plate. The four switches as a 2 x 2 grid of tiles
// (icon, name, state), then language, contact, the official page and share, the sign-in (or
// the game-id copy once signed in) beside the comfort settings, the game id and the version
// at the bottom; the version line is also the hidden button that brings up the reset after ten
// taps.
#include "engine/object.h"
#include "lobby/popup_option.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/sprite.h"
#include "ui/widget.h"

namespace scenes::lobby {
namespace {

using engine::GameObject;

constexpr int kW = 640, kH = 1060;
constexpr float kTitleY = 460, kSwitchY1 = 310, kSwitchY2 = 150, kActionsY1 = 10, kActionsY2 = -100,
                kLoginY = -225, kIdY = -325, kVersionY = -380, kResetY = -470;
constexpr float kColumn = 140;
constexpr int kTileW = 260, kTileH = 140, kActionW = 270, kActionH = 96;

// A switch tile: icon and name on top, its state under them.
GameObject* AddSwitch(GameObject* root, const std::string& name, const std::string& icon,
                      const std::string& key, engine::Vec3 pos, ui::Label*& state,
                      const std::string& state_name) {
    ui::Button* b = AddButton(root, name, {.skin = "button_blue", .w = kTileW, .h = kTileH}, pos);
    AddIcon(b, icon, 6, {-80, 26, 0});
    AddText(b->gameObject(), "lb_caption", key, {.size = 34, .depth = 7}, {30, 26, 0}, 150);
    state = AddLabel(b->gameObject(), state_name, "",
                     {.size = 36, .color = palette::kGold, .depth = 7}, {0, -34, 0}, 220);
    return b->gameObject();
}

}  // namespace

void BuildOptionPopup(GameObject* popup_root) {
    PopupFrame f = AddPopupFrame(popup_root, "Popup_Option",
                                 {.panelDepth = kPopupDepth,
                                  .box = "panel_purple",
                                  .w = kW,
                                  .h = kH,
                                  .titleKey = "Base_Option",
                                  .titlePos = {0, kTitleY, 0},
                                  .closeButton = true});
    auto* p = f.popup->AddComponent<PopupOption>();
    p->root = f.root;
    p->btn_close = f.close->gameObject();
    GameObject* r = f.root;

    p->btn_music = AddSwitch(r, "btn_music", "icon_music", "Base_Music", {-kColumn, kSwitchY1, 0},
                             p->lb_music, "lb_music");
    FocusFirst(p->btn_music);
    p->btn_sound = AddSwitch(r, "btn_sound", "icon_sound", "Base_SFX", {kColumn, kSwitchY1, 0},
                             p->lb_sound, "lb_sound");
    p->btn_vibrate = AddSwitch(r, "btn_vibrate", "icon_vibration", "Base_Vibration",
                               {-kColumn, kSwitchY2, 0}, p->lb_vibrate, "lb_vibrate");
    p->btn_quality = AddSwitch(r, "btn_quality", "icon_star", "Base_Quality",
                               {kColumn, kSwitchY2, 0}, p->lb_quality, "lb_quality");

    p->btn_language =
        AddCaptionButton(r, "btn_language", "button", "Base_Language", {-kColumn, kActionsY1, 0},
                         kActionW, kActionH, "icon_language")
            ->gameObject();
    p->btn_contact = AddCaptionButton(r, "btn_contact", "button", "Base_Contact",
                                      {kColumn, kActionsY1, 0}, kActionW, kActionH, "icon_info")
                         ->gameObject();
    p->btn_facebook = AddCaptionButton(r, "btn_facebook", "button", "Base_Official",
                                       {-kColumn, kActionsY2, 0}, kActionW, kActionH, "icon_home")
                          ->gameObject();
    p->btn_share = AddCaptionButton(r, "btn_share", "button", "Base_Share",
                                    {kColumn, kActionsY2, 0}, kActionW, kActionH, "icon_share")
                       ->gameObject();

    // Sign-in and the game-id copy share one place: only one shows at a time.
    p->btn_login = AddCaptionButton(r, "btn_login", "button_green", "Lobby_Option_SignIn",
                                    {-kColumn, kLoginY, 0}, kActionW, kActionH, "icon_trophy")
                       ->gameObject();
    p->btn_gameid = AddCaptionButton(r, "btn_gameid", "button_green", "Lobby_Option_CopyId",
                                     {-kColumn, kLoginY, 0}, kActionW, kActionH, "icon_check")
                        ->gameObject();
    p->btn_comfort = AddCaptionButton(r, "btn_comfort", "button", "Lobby_Comfort",
                                      {kColumn, kLoginY, 0}, kActionW, kActionH, "icon_settings")
                         ->gameObject();

    p->lb_id = AddLabel(r, "lb_id", "", PopupTextStyle(28, palette::kCaption), {0, kIdY, 0}, 560);
    // The version line doubles as the hidden button; it gives no sign of it.
    GameObject* mod = AddNode(r, "btn_mod", {0, kVersionY, 0});
    auto* area = mod->AddComponent<ui::Widget>();
    area->SetDimensions(300, 56);
    area->depth = 6;
    AddCollider(mod, 300, 56);
    mod->AddComponent<ui::Button>()->pressedScale = 1;
    p->btn_mod = mod;
    p->lb_version = AddLabel(r, "lb_version", "", PopupTextStyle(28, palette::kCaption),
                             {0, kVersionY, 0}, 300);

    p->btn_reset =
        AddCaptionButton(r, "btn_reset", "button", "Lobby_Option_Reset", {0, kResetY, 0}, 360, 90)
            ->gameObject();
    p->btn_reset->SetActive(false);
    f.popup->SetActive(false);
}

}  // namespace scenes::lobby
