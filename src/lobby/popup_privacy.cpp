/*
 * Takes the privacy consent and leads on to the ranking. Accepting stores the flag, saves it,
 * closes the popup and then opens the ranking menu; the close button leaves the flag as it was,
 * and reading the terms keeps the popup open.
 */
#include "lobby/popup_privacy.h"

#include "data/global_option.h"
#include "data/user_data.h"
#include "lobby/lobby_buttons.h"
#include "lobby/lobby_manager.h"

void PopupPrivacy::Start() {
    BindClick(this, btn_close, [this] {
        ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
        ClosePopup();
    });
    BindClick(this, btn_ok, [this] { Accept(); });
    BindClick(this, btn_detail, [this] { ShowTerms(); });
}

void PopupPrivacy::Accept() {
    UserData::Instance()->is_privacy = true;
    UserData::Instance()->Save("Privacy", true);
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupOpen);
    ClosePopup();
    EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN, LobbyManager::MENU_LIST::Menu_Ranking);
}

void PopupPrivacy::ShowTerms() {
    const GlobalOption* option = GlobalOption::Instance();
    // Without an option object the English terms open.
    const bool korean = option && option->selectLanguage == GlobalOption::Language::Korean;
    OpenAddress(korean ? ZelmDefines::privacyURL_kr : ZelmDefines::privacyURL_en);
}
