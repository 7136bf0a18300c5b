#pragma once
// The game scene's parts, each built in a file of its own: the course world, the heads-up
// display and the popups.
#include "scenes/kit.h"

class Character;
class FieldManager;
class GameManager;

namespace scenes::game {

// What the interface needs from the course world.
struct World {
    ui::Camera* camera = nullptr;
    Character* character = nullptr;
    FieldManager* field = nullptr;
};

// The popups' common look: labels, and the wide icon buttons under their plate.
constexpr int kPopupButtonW = 230, kPopupButtonH = 110;
inline const TextStyle kPopupText{.depth = 5, .linePad = 20};
inline TextStyle PopupText(int size, engine::Color color = palette::kWhite) {
    TextStyle s = kPopupText;
    s.size = size;
    s.color = color;
    return s;
}
ui::Button* AddPopupButton(engine::GameObject* parent, const std::string& name,
                           const std::string& skin, const std::string& icon, engine::Vec3 pos);

// "World": the game camera, the backdrop, the course (walls, coins, cage), ground and
// ceiling, and the flyer, all on the game layer.
void BuildWorld(engine::GameObject* content, World& w);
// The jump button, score, coin total, best badge, pause button and start hint.
void BuildHud(engine::GameObject* ui_root, ui::Camera* cam, GameManager* gm);
// "Popup_GameResult" and "Popup_Pause", inactive, under the popup root.
void BuildResultPopup(engine::GameObject* popup_root);
void BuildPausePopup(engine::GameObject* popup_root);

}  // namespace scenes::game
