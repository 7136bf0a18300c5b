#pragma once
// GameManager: the game scene's controller. Carries a run from the demo glide through the
// first tap, pause and game over to the result popup; owns the scene's popup and menu stack
// and its back key; keeps the player record's time counters running (unscaled, so they run
// on during pause).
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/coroutine.h"
#include "events/event_manager.h"

namespace engine {
class GameObject;
}
namespace ui {
class Button;
class Camera;
class Label;
}  // namespace ui

class Character;
class FieldManager;
class GuideUI;
class NumberUI;
class PopupBase;
class MenuBase;

class GameManager : public engine::Component {
public:
    enum class EVENT {
        POPUP_OPEN = 0,
        POPUP_CLOSE = 1,
        POPUP_LAST_CLOSE = 2,
        MENU_OPEN = 3,
        MENU_BACK = 4,
        POPUP_PAUSE = 5
    };
    enum class POPUP_LIST { Popup_GameResult = 0, Popup_Pause = 1 };
    enum class MENU_LIST { NONE = 0 };

    static GameManager* Instance() { return instance; }
    static inline GameManager* instance = nullptr;

    // Scene references, set by the scene builder.
    ui::Camera* camera_game = nullptr;
    ui::Camera* camera_ui = nullptr;
    ui::Button* btn_jump = nullptr;
    ui::Button* btn_pause = nullptr;
    GuideUI* guide_ui = nullptr;
    engine::GameObject* go_best_score = nullptr;
    Character* character = nullptr;
    FieldManager* field_manater = nullptr;
    ui::Label* lb_score = nullptr;
    NumberUI* n_coin = nullptr;

    // Popup and menu stack.
    engine::GameObject* POPUP = nullptr;
    engine::GameObject* MENU = nullptr;
    std::vector<PopupBase*> popupList;
    std::vector<PopupBase*> OpenPopupList;
    std::vector<MenuBase*> menuList;
    MENU_LIST currentMenu = MENU_LIST::NONE;
    static inline MENU_LIST lastMenu = MENU_LIST::NONE;

    // Engine callbacks.
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    // The run.
    void PressJump(ui::Button* button, bool pressed);
    void Play();
    void UpdateCoin();
    void GameOver();
    void ActionPause(bool is_pause);
    bool IsFirstTapDone() const { return is_play; }

    // Popups and menus.
    void OpenPopup(POPUP_LIST popup);
    void ClosePopup(PopupBase* popup);
    void ClosePopup(POPUP_LIST popup);
    void CloseLastPopup();
    void OpenMenu(MENU_LIST menu);
    void BackMenu();
    void CloseLastMenu();
    void ClickPause(ui::Button* button);
    void OnForceExit();

    // Back key rules; public so tests can drive them without a key event.
    void CheckBackKey();
    // Space and Up press the jump button, so a keyboard player never needs the pointer; they
    // follow a touch's rules (nothing reaches the button behind a popup or during a fade).
    void CheckJumpKeys();

private:
    void BuildRegistries();
    void OnPopupOpen(POPUP_LIST popup);
    void OnPopupClose(PopupBase* popup);
    void OnMenuOpen(MENU_LIST menu);
    void OnMenuBack();
    void OnAskQuit();
    void OnCancelQuit();
    void AdvanceTimeCounters(float unscaled_dt);
    engine::Co GameOverSequence();
    PopupBase* FindPopup(const std::string& name) const;
    bool JumpKeyReachesButton() const;

    bool is_play = false;  // the first tap has happened
    bool jump_key_down = false;
};

DORVIK_ENUM_NAMES(GameManager::EVENT, POPUP_OPEN, POPUP_CLOSE, POPUP_LAST_CLOSE, MENU_OPEN,
                  MENU_BACK, POPUP_PAUSE)
DORVIK_ENUM_NAMES(GameManager::POPUP_LIST, Popup_GameResult, Popup_Pause)
DORVIK_ENUM_NAMES(GameManager::MENU_LIST, NONE)
