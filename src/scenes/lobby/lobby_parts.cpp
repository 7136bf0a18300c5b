// Pieces every lobby screen shares: the menu object, corner buttons, the coin pill.
#include "engine/object.h"
#include "lobby/coin_ui.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/panel.h"
#include "ui/sprite.h"

namespace scenes::lobby {

using engine::GameObject;

GameObject* AddMenu(GameObject* menu_root, const std::string& name) {
    GameObject* go = GameObject::Create(name, menu_root);
    AddPanel(go, 0);
    return go;
}

ui::Button* AddCornerButton(GameObject* menu, const std::string& name, const std::string& icon,
                            ui::Camera* cam, ui::Anchor::Side side, float x, float y) {
    ui::Button* b =
        AddIconButton(menu, name, icon, RoundButton(kCornerButton, kDepthBox), {}, {0, 4, 0});
    AnchorTo(b->gameObject(), cam, side, x, y);
    return b;
}

GameObject* AddCoinPill(GameObject* menu, ui::Camera* cam, ui::Anchor::Side side, float x,
                        float y) {
    ui::Sprite* pill = AddSliced(menu, "coin", "panel_light", kCoinPillW, kCoinPillH, kDepthBack);
    pill->color = palette::kPill;
    GameObject* go = pill->gameObject();
    AddSprite(go, "icon_coin", "icon_coin", kDepthIcon, {-kCoinPillW / 2.0f + 34, 0, 0});
    // One line high: two lines never fit before one does, so a long balance shrinks instead
    // of wrapping.
    ui::Label* l = AddLabel(go, "lb_coin", "", {.size = 40, .color = palette::kGold, .linePad = 10},
                            {22, 0, 0}, kCoinPillW - 100);
    go->AddComponent<CoinUI>()->lb_coin = l;
    AnchorTo(go, cam, side, x, y);
    return go;
}

}  // namespace scenes::lobby
