#pragma once
// The character collection menu: the snapping list of every character (CharacterList),
// the way back to the main menu, the settings and the free-coins (rewarded video) button.
#include "framework/menu_base.h"

namespace engine {
class GameObject;
}
class CharacterList;

class LobbyMenu_Character : public MenuBase {
public:
    engine::GameObject* btn_main = nullptr;
    engine::GameObject* btn_option = nullptr;
    engine::GameObject* btn_cpi = nullptr;
    CharacterList* character_list = nullptr;

    void Open() override;
    void Start() override;

    // btn_cpi shows only while a video may be offered and the cross-promotion list is on.
    void UpdateFreeButton();
    void OnClick(engine::GameObject* clicked);
    void OnVideoResult(bool result);
};
