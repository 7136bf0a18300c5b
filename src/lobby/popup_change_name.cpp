#include "lobby/popup_change_name.h"

#include <cctype>
#include <string_view>

#include "backend/play_fab_base.h"
#include "data/user_data.h"
#include "framework/loading_ui.h"
#include "lobby/lobby_buttons.h"
#include "ui/input.h"

namespace {
using R = PlayFabBase::RESPONSE_EVENT;

// The ranking's name for a player without one: nobody may take that form as a name.
bool IsPlaceholderForm(const std::string& text) {
    constexpr std::string_view kForm = "player_";
    if (text.size() < kForm.size()) return false;
    for (size_t i = 0; i < kForm.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kForm[i]) return false;
    return true;
}
}  // namespace

void PopupChangeName::Start() {
    BindClick(this, btn_close, [this] { CloseWithSound(); });
    BindClick(this, btn_change, [this] { Change(); });
    EventManager::AddListener(R::UpdateDisplayNameSuccess, this, &PopupChangeName::OnSuccess);
    EventManager::AddListener(R::UpdateDisplayNameFail, this, &PopupChangeName::OnServerFail);
    // Enter in the field asks for the name as the button does.
    if (input_name) input_name->onSubmit.push_back([this] { Change(); });
}

void PopupChangeName::OpenPopup() {
    PopupBase::OpenPopup();
    if (!input_name) return;
    input_name->characterLimit = kInputLimit;
    input_name->defaultText = UserData::Instance()->display_name;
    input_name->SetValue(UserData::Instance()->display_name);
    input_name->Select();  // typing goes to the field at once, without a click on it
}

void PopupChangeName::CloseWithSound() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::PopupClose);
    ClosePopup();
}

PopupChangeName::Check PopupChangeName::CheckName(const std::string& text, const std::string& id,
                                                  const std::string& current) {
    // An empty id is in every text: before the first login no name can be checked against it.
    if (text.find(id) != std::string::npos || IsPlaceholderForm(text)) return Check::Refused;
    if (text.empty()) return Check::Length;  // blank: refused even while nameless
    if (text == current) return Check::Same;
    const size_t n = TextLength(text);
    if (n < kMinName || n > kMaxName) return Check::Length;
    return Check::Send;
}

void PopupChangeName::Change() {
    ZelmDefines::PlaySFX(ZelmDefines::SFX_NAME::Button);
    const std::string text = TrimTyped(input_name ? input_name->value() : std::string());
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend || !backend->IsLogin()) {
        // Signed out means the service could not be reached: the name is not to blame.
        ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                           ZelmDefines::GetLocalization("Base_Server_Unreachable"));
        if (backend) backend->RetryLogin();
        return;
    }
    switch (CheckName(text, PlayFabBase::PlayFabId(), UserData::Instance()->display_name)) {
        case Check::Refused:
            OnFail();
            return;
        case Check::Same:
            CloseWithSound();
            return;
        case Check::Length:
            ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                               ZelmDefines::CSV::Lobby_ChangeName_Detail);
            return;
        case Check::Send:
            break;
    }
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    backend->RequestUpdateUserTitleDisplayName(text);
}

void PopupChangeName::OnSuccess() {
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    if (PlayFabBase* backend = PlayFabBase::Instance())
        UserData::Instance()->display_name = backend->display_name;
    UserData::Instance()->Save("UpdateDisplayName", true);
    CloseWithSound();
}

void PopupChangeName::OnServerFail() {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend || !backend->last_fail_unreachable) return OnFail();
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                       ZelmDefines::GetLocalization("Base_Server_Unreachable"));
}

void PopupChangeName::OnFail() {
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm, ZelmDefines::CSV::Lobby_ChangeName_Fail);
}
