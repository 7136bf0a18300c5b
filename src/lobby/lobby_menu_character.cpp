/*
 * Wires the character menu's buttons and runs the rewarded video from click to payout. A click on
 * btn_cpi asks Zelm_Common for a video, whose answer comes back to OnVideoResult. A watched video
 * restarts the cool-down and pays through LobbyManager::OnReward. UpdateFreeButton runs at
 * opening, after a click and after a payout, so the button follows the cool-down at those moments.
 */
#include "lobby/lobby_menu_character.h"

#include "data/csv_data.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/object.h"
#include "framework/zelm_defines.h"
#include "lobby/character_list.h"
#include "lobby/lobby_config.h"
#include "lobby/lobby_manager.h"
#include "lobby/lobby_services.h"
#include "services/zelm_common.h"
#include "ui/button.h"

void LobbyMenu_Character::Start() {
    for (engine::GameObject* b : {btn_main, btn_cpi, btn_option}) {
        if (!b) continue;
        if (auto* button = b->GetComponent<ui::Button>())
            button->onClick.push_back([this, b] { OnClick(b); });
    }
}

void LobbyMenu_Character::Open() {
    MenuBase::Open();
    UpdateFreeButton();
    if (character_list) character_list->Open();
}

void LobbyMenu_Character::UpdateFreeButton() {
    if (btn_cpi) btn_cpi->SetActive(LobbyConfig::IsAvailVideo() && LobbyServices::CpiActive());
}

void LobbyMenu_Character::OnClick(engine::GameObject* clicked) {
    using E = LobbyManager::EVENT;
    if (clicked == btn_main) {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
        EventManager::Broadcast(E::MENU_OPEN, LobbyManager::MENU_LIST::Menu_Main);
    } else if (clicked == btn_option) {
        EventManager::Broadcast(E::POPUP_OPEN, LobbyManager::POPUP_LIST::Popup_Option);
    } else if (clicked == btn_cpi) {
        if (Zelm_Common* common = Zelm_Common::Instance()) {
            // The menu may be gone by the time a video answers.
            auto watch = Watch();
            common->PlayVideo([this, watch](bool result) {
                if (watch.Alive()) OnVideoResult(result);
            });
        }
        // iOS is left out here: there a click leads to the video alone.
        if (!engine::Application::IsIOS() && LobbyServices::CpiActive())
            EventManager::Broadcast(E::POPUP_OPEN, LobbyManager::POPUP_LIST::Popup_CPI);
        UpdateFreeButton();
    }
}

void LobbyMenu_Character::OnVideoResult(bool result) {
    if (!result) return;
    // Set before the table lookup, so the 120 seconds start even if no coins can be paid.
    UserData::Instance()->video_time = LobbyConfig::shop_video_time;
    const ShopCashTable* video_row = nullptr;
    // The first COIN_V1 row sets the amount; later ones are not looked at.
    for (const ShopCashTable& row : CSVData::ShopCashList)
        if (row.GetID() == ShopCashTable::ID_KIND::COIN_V1) {
            video_row = &row;
            break;
        }
    if (!video_row)
        engine::LogError("shop table has no COIN_V1 row: the watched video gives no coins");
    else if (LobbyManager* lobby = LobbyManager::Instance())
        lobby->OnReward(video_row->ItemCount);
    // video_time is now above 0, so this hides the button.
    UpdateFreeButton();
}
