#include "lobby/lobby_menu_ranking.h"

#include "engine/object.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_manager.h"
#include "ui/button.h"

void LobbyMenu_Ranking::Start() {
    for (engine::GameObject* b : {btn_main, btn_option, btn_change_name}) {
        if (!b) continue;
        if (auto* button = b->GetComponent<ui::Button>())
            button->onClick.push_back([this, b] { OnClick(b); });
    }
}

void LobbyMenu_Ranking::OnClick(engine::GameObject* clicked) {
    using E = LobbyManager::EVENT;
    using P = LobbyManager::POPUP_LIST;
    if (clicked == btn_main) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
        EventManager::Broadcast(E::MENU_OPEN, LobbyManager::MENU_LIST::Menu_Main);
    } else if (clicked == btn_option) {
        EventManager::Broadcast(E::POPUP_OPEN, P::Popup_Option);
    } else if (clicked == btn_change_name) {
        EventManager::Broadcast(E::POPUP_OPEN, P::Popup_ChangeName);
    }
}
