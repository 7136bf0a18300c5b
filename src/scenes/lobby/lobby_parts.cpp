// Pieces every lobby screen shares: the menu object, corner buttons, the coin pill.
#include "engine/object.h"
#include "lobby/coin_ui.h"
#include "scenes/lobby/lobby_screens.h"
#include "ui/button.h"
#include "ui/input.h"
#include "ui/panel.h"
#include "ui/sprite.h"

namespace scenes::lobby {

using engine::GameObject;

// Shared builders for the lobby screens; each makes a small group of objects under the given
// parent and returns the piece a caller goes on to use. The corner button and the coin pill are
// built without a position of their own and then anchored to a side of the camera's view, so they
// follow its edges. The caption button and the input field are placed by plain coordinates inside
// their parent. Nothing is kept between calls, so callers must store the results they need.
GameObject* AddMenu(GameObject* menu_root, const std::string& name) {
    GameObject* go = GameObject::Create(name, menu_root);
    AddPanel(go, 0);
    return go;
}

// The offsets are signed and count from the chosen side, so a button at the top right needs both
// negative to lie inside the view. The position passed to AddIconButton stays empty because
// AnchorTo places the button afterwards.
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
    // CoinUI sits on the pill itself and gets the label directly, so callers need no wiring of
    // their own to show the balance.
    go->AddComponent<CoinUI>()->lb_coin = l;
    AnchorTo(go, cam, side, x, y);
    return go;
}

ui::Button* AddCaptionButton(GameObject* parent, const std::string& name, const std::string& skin,
                             const std::string& key, engine::Vec3 pos, int w, int h,
                             const std::string& icon) {
    ui::Button* b = AddButton(parent, name, {.skin = skin, .w = w, .h = h, .depth = 4}, pos);
    // An icon takes 70 from the caption's width and moves the caption right by half of that. For w
    // = 260 the icon is at -78 and the caption is 260 - 50 - 70 = 140 wide, centred at 35; without
    // an icon it would be 210 wide at 0. With an icon, w must be well over 120 or no caption room
    // is left.
    const int icon_room = icon.empty() ? 0 : 70;
    if (!icon.empty()) AddIcon(b, icon, 6, {-w / 2.0f + 52, 4, 0});
    AddText(b->gameObject(), "lb_caption", key, {.size = 36, .depth = 7, .linePad = 16},
            {icon_room / 2.0f, 4, 0}, w - 50 - icon_room);
    return b;
}

ui::Input* AddInputField(GameObject* parent, const std::string& name, engine::Vec3 pos, int w,
                         int h) {
    ui::Sprite* plate = AddSliced(parent, name, "panel_light", w, h, 4, pos);
    GameObject* field = plate->gameObject();
    // As large as the plate, so a tap anywhere on it hits the field, not just one on the text.
    AddCollider(field, static_cast<float>(w), static_cast<float>(h));
    ui::Label* text = AddLabel(field, "Label", "",
                               {.size = 40,
                                .color = engine::Color::RGBA(40, 40, 70),
                                .depth = 6,
                                .effect = ui::Label::Effect::None,
                                .linePad = 10},
                               {}, w - 40);
    auto* input = field->AddComponent<ui::Input>();
    input->label = text;
    // The same colour as the label's own above; change both together. No character limit is set
    // here, so callers that need one set it on the returned input.
    input->activeTextColor = engine::Color::RGBA(40, 40, 70);
    input->placeholderColor = engine::Color::RGBA(110, 110, 140);
    return input;
}

}  // namespace scenes::lobby
