// Pieces the game's popups share.
#include "scenes/game/game_screens.h"

namespace scenes::game {

// Skin depth 4 and icon depth 6 leave depth 5 between them for popup labels, the depth kPopupText
// gives. No icon offset keeps it centred.
ui::Button* AddPopupButton(engine::GameObject* parent, const std::string& name,
                           const std::string& skin, const std::string& icon, engine::Vec3 pos) {
    return AddIconButton(parent, name, icon,
                         {.skin = skin, .w = kPopupButtonW, .h = kPopupButtonH, .depth = 4}, pos,
                         {}, 6);
}

}  // namespace scenes::game
