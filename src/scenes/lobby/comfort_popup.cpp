// "Popup_Comfort": over the settings, a plate of four wide tiles (reduce motion, high
// contrast, the best run's ghost, game speed), each with its icon, its name and its state at the
// right, and under the speed a line saying what a slower run means for the world board.
#include "engine/object.h"
#include "lobby/popup_comfort.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/sprite.h"

namespace scenes::lobby {
namespace {

using engine::GameObject;

constexpr int kW = 600, kH = 860, kTileW = 500, kTileH = 124;
constexpr float kTitleY = 350, kFirstY = 220, kPitch = 144, kNoteY = -340;

GameObject* AddTile(GameObject* root, const std::string& name, const std::string& icon,
                    const std::string& key, float y, ui::Label*& state) {
    ui::Button* b =
        AddButton(root, name, {.skin = "button_blue", .w = kTileW, .h = kTileH}, {0, y, 0});
    AddIcon(b, icon, 6, {-kTileW / 2.0f + 60, 0, 0});
    AddText(b->gameObject(), "lb_caption", key,
            {.size = 36, .depth = 7, .alignment = ui::Label::Alignment::Left}, {-15, 2, 0}, 270);
    state =
        AddLabel(b->gameObject(), "lb_state", "", {.size = 40, .color = palette::kGold, .depth = 7},
                 {kTileW / 2.0f - 80, 2, 0}, 120);
    return b->gameObject();
}

}  // namespace

void BuildComfortPopup(GameObject* popup_root) {
    PopupFrame f = AddPopupFrame(popup_root, "Popup_Comfort",
                                 {.panelDepth = kOverlapDepth,
                                  .box = "panel_blue",
                                  .w = kW,
                                  .h = kH,
                                  .titleKey = "Lobby_Comfort",
                                  .titlePos = {0, kTitleY, 0},
                                  .closeButton = true});
    auto* p = f.popup->AddComponent<PopupComfort>();
    p->root = f.root;
    p->btn_close = f.close->gameObject();
    GameObject* r = f.root;
    p->btn_motion =
        AddTile(r, "btn_motion", "icon_pause", "Lobby_Comfort_Motion", kFirstY, p->lb_motion);
    FocusFirst(p->btn_motion);
    p->btn_contrast = AddTile(r, "btn_contrast", "icon_star", "Lobby_Comfort_Contrast",
                              kFirstY - kPitch, p->lb_contrast);
    p->btn_ghost = AddTile(r, "btn_ghost", "icon_character", "Lobby_Comfort_Ghost",
                           kFirstY - 2 * kPitch, p->lb_ghost);
    p->btn_speed = AddTile(r, "btn_speed", "icon_play", "Lobby_Comfort_Speed", kFirstY - 3 * kPitch,
                           p->lb_speed);
    p->lb_speed_note = AddLabel(r, "lb_speed_note", "", PopupTextStyle(28, palette::kCaption),
                                {0, kNoteY, 0}, kW - 60, 110);
    f.popup->SetActive(false);
}

}  // namespace scenes::lobby
