#pragma once
// The lobby's controller: one live instance per lobby scene. It loads the player record,
// owns the lobby's menus and popups and opens and closes them on requests from the bus,
// handles the back key, counts play time and pays out coin rewards.
//
// Screens never open each other: they broadcast EVENT values and this controller acts.
//   EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN,
//   LobbyManager::MENU_LIST::Menu_Character);
//
// Back key, per frame (only while nothing else owns it: no load, busy indicator, message
// box, effect or touch block):
//   | state                         | back key                                  |
//   |-------------------------------|-------------------------------------------|
//   | a popup open                  | closes the popup opened last              |
//   | a menu other than Menu_Main   | goes back towards the main menu           |
//   | main menu, nothing open       | left to the scene loader (quit question)  |
#include <string>
#include <vector>

#include "backend/client/json_read.h"
#include "engine/component.h"
#include "events/event_manager.h"

namespace ui {
class Camera;
}
namespace engine {
class GameObject;
}
class PopupBase;
class MenuBase;

class LobbyManager : public engine::Component {
public:
    enum class EVENT {
        POPUP_OPEN = 0,         // POPUP_LIST
        POPUP_CLOSE = 1,        // PopupBase*
        POPUP_LAST_CLOSE = 2,   // none
        MENU_OPEN = 3,          // MENU_LIST
        MENU_BACK = 4,          // none
        POPUP_OPEN_CUSTOM = 5,  // POPUP_LIST, std::string
        RECOMING_TIME = 6,      // double seconds
    };
    enum class MENU_LIST { NONE = 0, Menu_Main = 1, Menu_Character = 2, Menu_Ranking = 3 };
    enum class POPUP_LIST {
        Popup_CPI = 0,
        Popup_Option = 1,
        Popup_ChangeName = 2,
        Popup_Coupon = 3,
        Popup_Language = 4,
        Popup_Privacy = 5,
        Popup_Comfort = 6
    };

    static LobbyManager* Instance() { return instance; }

    ui::Camera* camera_game = nullptr;
    ui::Camera* camera_ui = nullptr;
    static inline MENU_LIST lastMenu = MENU_LIST::Menu_Main;  // survives scene loads
    std::vector<PopupBase*> OpenPopupList;
    std::vector<PopupBase*> popupList;
    std::vector<MenuBase*> menuList;
    engine::GameObject* POPUP = nullptr;
    engine::GameObject* MENU = nullptr;
    MENU_LIST currentMenu = MENU_LIST::NONE;

    void Awake() override;
    void Start() override;  // the online listeners (lobby_online.cpp)
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;
    void OnApplicationQuit() override;

    // Pays reward coins with the reward message, confetti and a save.
    void OnReward(int reward);
    // A banned player is shown the ban message and sent to the empty scene.
    bool IsPlayerBan();

    MenuBase* GetMenu(MENU_LIST menu) const;
    PopupBase* GetPopup(POPUP_LIST popup) const;

    void OpenMenu(MENU_LIST menu);
    void CloseLastMenu();
    void BackMenu();
    void OpenPopup(POPUP_LIST popup);
    void OpenPopup(PopupBase* popup);
    void OpenPopupCustom(POPUP_LIST popup, std::string text);
    void ClosePopup(PopupBase* popup);
    void ClosePopup(POPUP_LIST popup);
    void CloseLastPopup();

    // The play-time accounting of one frame (unscaled seconds).
    static void AdvanceTimeCounters(float dt);

    static const std::string& MenuName(MENU_LIST menu);
    static const std::string& PopupName(POPUP_LIST popup);

    // Traces the words the player sees now ("lobby_labels": each shown localised label by
    // its object path), at each menu opening and each language change, so scripted runs can
    // check what the screens say.
    void TraceLabels() const;

    // The online start's handlers (lobby_online.cpp), public for tests.
    void OnLogin();
    void OnAccount();
    void SetDefaultName();
    void OnTime(backend::client::DateTime time);
    void OnTitleNews();
    void OnTitleData();

private:
    void CheckBackKey();
    void OnAskQuit();
    void OnCancelQuit() {}

    static inline LobbyManager* instance = nullptr;
};

DORVIK_ENUM_NAMES(LobbyManager::EVENT, POPUP_OPEN, POPUP_CLOSE, POPUP_LAST_CLOSE, MENU_OPEN,
                  MENU_BACK, POPUP_OPEN_CUSTOM, RECOMING_TIME)
DORVIK_ENUM_NAMES(LobbyManager::MENU_LIST, NONE, Menu_Main, Menu_Character, Menu_Ranking)
DORVIK_ENUM_NAMES(LobbyManager::POPUP_LIST, Popup_CPI, Popup_Option, Popup_ChangeName, Popup_Coupon,
                  Popup_Language, Popup_Privacy, Popup_Comfort)
