// The lobby's online start, both halves: the scene root's version check, sign-in chain and
// cloud take-over, and the controller's listeners that turn backend answers into lobby state
// (title data, news, the display name, the backend time). Offline none of the answers come
// and the lobby runs on the local record.
#include <algorithm>

#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"
#include "backend/play_fab_manager.h"
#include "data/global_option.h"
#include "data/save_data.h"
#include "data/server_data.h"
#include "data/user_data.h"
#include "framework/defines.h"
#include "framework/loading_ui.h"
#include "framework/zelm_defines.h"
#include "framework/zelm_scene.h"
#include "lobby/lobby_manager.h"
#include "lobby/scene_lobby.h"
#include "services/zelm_admob.h"
#include "services/zelm_common.h"
#include "services/zelm_platform.h"

namespace {
using R = PlayFabBase::RESPONSE_EVENT;
constexpr int kNewsCount = 10;

float ClientVersion() {
    Zelm_Common* common = Zelm_Common::Instance();
    return common ? common->client_version : 0;
}

bool BackendSignedIn() {
    return PlayFabBase::Instance() && PlayFabBase::Instance()->IsLogin();
}
}  // namespace

// ---- SceneLobby ---------------------------------------------------------------------------

void SceneLobby::Start() {
    UserData::Instance()->Init();
    Zelm_Platform* platform = Zelm_Platform::Instance();
    if (ClientVersion() < static_cast<float>(ServerData::version)) {
        // Only a later entry can know the minimum: it comes with title data.
        if (auto info = ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                                           ZelmDefines::CSV::Lobby_TitleNews_Update))
            info->YesFunction = [](const std::any&) {
                if (Zelm_Common* common = Zelm_Common::Instance()) common->OpenMarket();
            };
    } else if (!platform || !platform->is_login || !BackendSignedIn()) {
        // The desktop game service signs itself in before the lobby's first frame, so its
        // flag alone cannot tell a first entry; a backend still signed in can.
        SignIn();
    }
    // The adverts come with the lobby: the banner from its first showing on, and an
    // interstitial loaded ahead of the first game over that is due one.
    if (Zelm_Admob* admob = Zelm_Admob::Instance()) {
        if (!admob->bannerView) admob->MakeBanner();
        if (!admob->is_interstitial_ready) admob->RequestInterstitial();
    }
}

void SceneLobby::SignIn() {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend) return;
    signing_in_ = true;
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    StartCoroutine(ShowWhileSigningIn(), "ShowWhileSigningIn");
    Zelm_Platform* platform = Zelm_Platform::Instance();
    if (backend->server != PlayFabBase::SERVER::ALPHA && Defines::IsMobile() && platform) {
        // The result is not looked at: an unavailable service still logs in to the backend;
        // a refused sign-in never calls back, and this entry stays offline.
        auto watch = Watch();
        platform->ActionLogin = [this, watch](bool) {
            if (watch.Alive()) LoginBackend();
        };
        platform->Login();
        return;
    }
    LoginBackend();
}

void SceneLobby::LoginBackend() {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend) return;
    EventManager::AddListener(R::Login, this, &SceneLobby::OnLoginResponse);
    EventManager::AddListener(PlayFabManager::RESPONSE_EVENT_CUSTOM::LoadGame, this,
                              &SceneLobby::TakeOver);
    backend->Login();
}

engine::Co SceneLobby::ShowWhileSigningIn() {
    Zelm_Scene* loader = Zelm_Scene::Instance();
    while (loader && !loader->isLoaded) co_await engine::NextFrame{};
    if (signing_in_) EventManager::Broadcast(LoadingUI::EVENT::SHOW);
}

void SceneLobby::OnLoginResponse() {
    // A later login of this entry (from the settings) loads again; equal versions stop there.
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    signing_in_ = false;
    if (BackendSignedIn()) LoadCloud();
}

void SceneLobby::LoadCloud() {
    PlayFabBase::Instance()->RequestGetUserData(
        PlayFabUserData("user_load", UserData::SaveKey(), ""));
}

void SceneLobby::TakeOver(const std::string& text) {
    if (text.empty()) return SendLocalRecord();
    const auto cloud = SaveData::FromJson(text);
    if (!cloud) return;
    if (cloud->save_version < UserData::Instance()->save_version) return SendLocalRecord();
    if (cloud->save_version == UserData::Instance()->save_version) return;
    UserData::Instance()->Save(text, "LoadGame", false);
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);
}

void SceneLobby::SendLocalRecord() {
    // Saves made while the service was out of reach (or at a quit it did not wait for) go up
    // now, through the same version check as every save.
    const std::string local = UserData::Instance()->GetSaveData();
    PlayFabBase* backend = PlayFabBase::Instance();
    if (local.empty() || !backend || !BackendSignedIn()) return;
    backend->RequestGetUserData(PlayFabUserData("user_save", UserData::SaveKey(), local));
}

// ---- LobbyManager -------------------------------------------------------------------------

void LobbyManager::Start() {
    EventManager::AddListener(R::GetTitleData, this, &LobbyManager::OnTitleData);
    EventManager::AddListener(R::GetTitleNews, this, &LobbyManager::OnTitleNews);
    EventManager::AddListener(R::Login, this, &LobbyManager::OnLogin);
    EventManager::AddListener(R::GetAccountInfo, this, &LobbyManager::OnAccount);
    EventManager::AddListener(R::UpdateDisplayNameSuccess, this, &LobbyManager::OnAccount);
    EventManager::AddListener(R::GetTime, this, &LobbyManager::OnTime);
    EventManager::AddListener(GlobalOption::Event::Localize, this, &LobbyManager::TraceLabels);
    OnLogin();
    OnAccount();
    SetDefaultName();
    if (PlayFabBase* backend = PlayFabBase::Instance()) backend->RequestGetTime();
}

void LobbyManager::OnLogin() {
    if (!BackendSignedIn()) return;
    PlayFabBase::Instance()->RequestGetTitleData();
    PlayFabBase::Instance()->RequestGetTitleNews(kNewsCount);
}

void LobbyManager::OnAccount() {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (backend && !backend->display_name.empty())
        UserData::Instance()->display_name = backend->display_name;
}

void LobbyManager::SetDefaultName() {
    PlayFabBase* backend = PlayFabBase::Instance();
    Zelm_Platform* platform = Zelm_Platform::Instance();
    if (!backend || !backend->IsLogin() || !platform || !platform->is_login) return;
    if (backend->display_name.empty() && !platform->player_name.empty())
        backend->RequestUpdateUserTitleDisplayName(platform->player_name);
}

void LobbyManager::OnTime(backend::client::DateTime time) {
    // Seconds on the backend's own epoch; never compared with the device clock.
    const double s = backend::client::SecondsSinceYearOne(time);
    UserData& record = *UserData::Instance();
    if (record.server_time == 0) record.server_time = s;
    if (s > record.server_time) {
        const double d = s - record.server_time;
        EventManager::Broadcast(EVENT::RECOMING_TIME, d);
        record.server_time = s;
        record.total_time += d;
    }
}

void LobbyManager::OnTitleNews() {
    if (!PlayFabCenter::titleNewsList) return;
    for (const auto& item : *PlayFabCenter::titleNewsList) ZelmDefines::ShowTitleNews(item);
}

void LobbyManager::OnTitleData() {
    if (!PlayFabCenter::titleDataList) return;
    const auto& data = *PlayFabCenter::titleDataList;
    if (auto it = data.find("Video"); it != data.end()) ServerData::SetVideo(it->second);
    if (auto it = data.find("Coupon"); it != data.end()) ServerData::SetCoupon(it->second);
    if (auto it = data.find("minVersion"); it != data.end()) {
        ServerData::SetMinVersion(it->second);
        if (ClientVersion() < static_cast<float>(ServerData::version))
            if (auto info = ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                                               ZelmDefines::CSV::Lobby_TitleNews_Update))
                info->YesFunction = [](const std::any&) {
                    ZelmDefines::Go(Zelm_Scene::SceneName::SceneBlank);
                };
    }
    if (auto it = data.find("BanList"); it != data.end()) {
        ServerData::SetBanList(it->second);
        const std::string id = PlayFabBase::PlayFabId();
        if (ServerData::ban_list && !id.empty()) {
            const auto& ids = ServerData::ban_list->playFabIds;
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
                UserData::Instance()->is_ban = true;
                IsPlayerBan();
            }
        }
    }
}
