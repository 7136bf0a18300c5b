/*
 * Runs the settings popup. Most buttons share OnButton, which either flips a stored switch and
 * redraws the labels or does a single action and returns. The labels are read afresh from the
 * stored settings, so the popup keeps no copy of them. Signing in takes up to two steps, the game
 * service and then the backend, and the backend's Login event ends it in OnLogin. login_asked_
 * links the two ends, so that only a login asked for here reports a failure.
 */
#include "lobby/popup_option.h"

#include <fmt/format.h>

#include "backend/play_fab_base.h"
#include "data/global_option.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "framework/loading_ui.h"
#include "lobby/lobby_buttons.h"
#include "lobby/lobby_config.h"
#include "lobby/lobby_manager.h"
#include "services/zelm_common.h"
#include "services/zelm_platform.h"
#include "ui/label.h"

namespace {
using CSV = ZelmDefines::CSV;
using SFX = ZelmDefines::SFX_NAME;

std::string OnOff(bool on) {
    return ZelmDefines::GetLocalization(on ? CSV::Lobby_Option_ON : CSV::Lobby_Option_OFF);
}
// Labels that are not assigned are skipped here, which spares UpdateLabels a check for each.
void SetText(ui::Label* label, const std::string& text) {
    if (label) label->SetText(text);
}
bool GameServiceSignedIn() {
    return Zelm_Platform::Instance() && Zelm_Platform::Instance()->is_login;
}
bool BackendSignedIn() {
    return PlayFabBase::Instance() && PlayFabBase::Instance()->IsLogin();
}
}  // namespace

void PopupOption::Start() {
    BindClick(this, btn_close, [this] {
        ZelmDefines::PlaySFX(SFX::PopupClose);
        ClosePopup();
    });
    for (engine::GameObject* b :
         {btn_music, btn_sound, btn_vibrate, btn_quality, btn_language, btn_comfort, btn_contact,
          btn_login, btn_gameid, btn_facebook, btn_share, btn_reset})
        BindClick(this, b, [this, b] { OnButton(b); });
    // Bound apart from the others because its taps only count: they play no sound and redraw no
    // labels.
    BindClick(this, btn_mod, [this] { OnMod(); });
    const float version = Zelm_Common::Instance() ? Zelm_Common::Instance()->client_version : 0;
    SetText(lb_version, "Ver " + Zelm_Common::VersionText(version));
    EventManager::AddListener(PlayFabBase::RESPONSE_EVENT::Login, this, &PopupOption::OnLogin);
    // The labels receive finished strings, so a change of language must fill them again.
    EventManager::AddListener(GlobalOption::Event::Localize, this, &PopupOption::UpdateLabels);
    UpdateLabels();
}

void PopupOption::OpenPopup() {
    PopupBase::OpenPopup();
    // The count lives in LobbyConfig and not in the popup, so a button once revealed is still
    // there at the next opening.
    if (btn_reset) btn_reset->SetActive(LobbyConfig::mod_count >= kResetTaps);
    UpdateLabels();
}

void PopupOption::UpdateLabels() {
    const UserData& record = *UserData::Instance();
    SetText(lb_id, "GAME ID : " + PlayFabBase::PlayFabId());
    // Only 1 means on for music and sound; any other value reads as off.
    SetText(lb_music, OnOff(ZelmDefines::isBGM() == 1));
    SetText(lb_sound, OnOff(ZelmDefines::isSFX() == 1));
    SetText(lb_vibrate, OnOff(record.is_vibration));
    SetText(lb_quality,
            ZelmDefines::GetLocalization(record.is_high_quaility ? CSV::Lobby_Quality_High
                                                                 : CSV::Lobby_Quality_Low));
    // Signed in means both: a failed backend login is signed in again from here too.
    const bool signed_in = GameServiceSignedIn() && BackendSignedIn();
    // Exactly one of the two shows: sign-in until both services are in, then the button that
    // copies the game id.
    if (btn_login) btn_login->SetActive(!signed_in);
    if (btn_gameid) btn_gameid->SetActive(signed_in);
}

void PopupOption::OnMod() {
    ++LobbyConfig::mod_count;
    // The count is raised first, so the ninth tap leaves the button hidden and the tenth shows it.
    if (LobbyConfig::mod_count >= kResetTaps && btn_reset) btn_reset->SetActive(true);
}

// Finds the action by comparing the tapped object with the button fields. The four switches run on
// to UpdateLabels at the end; the other branches return, as they change no label themselves. After
// a sign-in, OnLogin does the redraw.
void PopupOption::OnButton(engine::GameObject* clicked) {
    UserData& record = *UserData::Instance();
    // Reset comes before the shared click sound and ends by loading the lobby scene.
    if (clicked == btn_reset) {
        // No question by design: the button is hidden behind ten taps.
        UserData::Instance()->Reset();
        ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);
        return;
    }
    ZelmDefines::PlaySFX(SFX::Button);
    if (clicked == btn_music) {
        ZelmDefines::SetIsBGM(ZelmDefines::isBGM() == 1 ? 0 : 1);
    } else if (clicked == btn_sound) {
        ZelmDefines::SetIsSFX(ZelmDefines::isSFX() == 1 ? 0 : 1);
    } else if (clicked == btn_vibrate) {
        record.is_vibration = !record.is_vibration;
    } else if (clicked == btn_quality) {
        record.is_high_quaility = !record.is_high_quaility;
    } else if (clicked == btn_language) {
        EventManager::Broadcast(LobbyManager::EVENT::POPUP_OPEN,
                                LobbyManager::POPUP_LIST::Popup_Language);
        return;
    } else if (clicked == btn_comfort) {
        EventManager::Broadcast(LobbyManager::EVENT::POPUP_OPEN,
                                LobbyManager::POPUP_LIST::Popup_Comfort);
        return;
    } else if (clicked == btn_contact) {
        if (Zelm_Common* common = Zelm_Common::Instance()) common->SendMail();
        return;
    } else if (clicked == btn_login) {
        SignIn();
        return;
    } else if (clicked == btn_facebook) {
        OpenAddress(ZelmDefines::facebookURL);
        return;
    } else if (clicked == btn_share) {
        // Without the promotion picture the player still shares: the screen as it is.
        Zelm_Common* common = Zelm_Common::Instance();
        const std::string text = ZelmDefines::GetLocalization(CSV::Lobby_ShareText);
        // The picture is declared in the if, so it lives through the SharePhoto call that takes
        // its address. Without a Zelm_Common neither branch shares anything.
        if (auto picture = Zelm_Common::LoadPicture("Images/Promotion/320x180"); common && picture)
            common->SharePhoto(&*picture, text);
        else if (common)
            common->ShareFullScreen(text);
        return;
    } else if (clicked == btn_gameid) {
        ClipBoard::ExportString(fmt::format("{} GameID : {}",
                                            ZelmDefines::GetLocalization(CSV::Title_GameName),
                                            PlayFabBase::PlayFabId()));
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm, CSV::Lobby_Clipboard_Copy);
        return;
    }
    UpdateLabels();
}

// Starts with whatever is still missing: if the game service is signed in or absent, only the
// backend is tried; otherwise the game service goes first and its callback carries on to the
// backend.
void PopupOption::SignIn() {
    if (engine::Application::InternetReachability() == engine::Reachability::NotReachable) {
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm, "Internet check.");
        return;
    }
    Zelm_Platform* platform = Zelm_Platform::Instance();
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!platform || platform->is_login) {
        if (!backend) return;
        // Set before RetryLogin, so that OnLogin finds it however soon the answer comes. When the
        // backend is already in, the flag stays false and no spinner is raised.
        login_asked_ = !backend->IsLogin();
        if (login_asked_) EventManager::Broadcast(LoadingUI::EVENT::SHOW);
        backend->RetryLogin();
        return;
    }
    auto watch = Watch();
    // Assigned before Login is called, so the callback is in place for an early answer.
    platform->ActionLogin = [this, watch](bool ok) {
        // Hidden before ok is looked at, so that a refused sign-in does not leave the spinner up.
        EventManager::Broadcast(LoadingUI::EVENT::HIDE);
        if (!ok) return;
        EventManager::Broadcast(LoadingUI::EVENT::ACTIVE);
        if (PlayFabBase* b = PlayFabBase::Instance()) {
            // The watch guards only the member: with the popup gone, the backend login still goes
            // ahead.
            if (watch.Alive()) login_asked_ = !b->IsLogin();
            b->Login();
        }
    };
    platform->Login();
}

// Runs on each Login event, also for logins this popup did not ask for, and reads the outcome from
// the backend itself.
void PopupOption::OnLogin() {
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    UpdateLabels();
    // Copied and cleared at once, so one request gives at most one notice and a later login from
    // elsewhere that fails stays silent.
    const bool asked = login_asked_;
    login_asked_ = false;
    if (asked && !BackendSignedIn())
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                           ZelmDefines::GetLocalization("Base_Server_Unreachable"));
}
