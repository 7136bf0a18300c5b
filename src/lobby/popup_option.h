#pragma once
// The settings popup: music, sound, vibration and quality switches, the language and comfort
// popups, contact mail, the social page, sharing, game-service sign-in or copying the game id, the
// client version, and a reset of all data that stays hidden until the hidden button was
// tapped ten times in this process.
#include "framework/popup_base.h"

namespace engine {
class GameObject;
}
namespace ui {
class Label;
}

class PopupOption : public PopupBase {
public:
    static constexpr int kResetTaps = 10;

    engine::GameObject* btn_close = nullptr;
    ui::Label* lb_id = nullptr;
    engine::GameObject* btn_music = nullptr;
    engine::GameObject* btn_sound = nullptr;
    engine::GameObject* btn_vibrate = nullptr;
    engine::GameObject* btn_quality = nullptr;
    engine::GameObject* btn_language = nullptr;
    engine::GameObject* btn_comfort = nullptr;  // opens the comfort popup
    engine::GameObject* btn_contact = nullptr;
    engine::GameObject* btn_facebook = nullptr;
    engine::GameObject* btn_share = nullptr;
    engine::GameObject* btn_reset = nullptr;
    engine::GameObject* btn_mod = nullptr;
    engine::GameObject* btn_login = nullptr;
    engine::GameObject* btn_gameid = nullptr;
    ui::Label* lb_music = nullptr;
    ui::Label* lb_sound = nullptr;
    ui::Label* lb_vibrate = nullptr;
    ui::Label* lb_quality = nullptr;
    ui::Label* lb_version = nullptr;

    void Start() override;
    void OpenPopup() override;

    void UpdateLabels();
    void OnButton(engine::GameObject* clicked);
    void OnMod();
    void SignIn();

private:
    void OnLogin();
    bool login_asked_ = false;  // the sign-in button sent a backend login
};
