/*
 * Starts the online side once the lobby scene is up and hands each answer on to the game's own
 * data. Update registers the listeners and signs in; the login event triggers the requests for the
 * save, title data and news, and their events arrive in the other handlers.
 */
#include "backend/interim_lobby_start.h"

#include "backend/play_fab_center.h"
#include "backend/play_fab_manager.h"
#include "data/save_data.h"
#include "data/server_data.h"
#include "data/user_data.h"
#include "engine/world.h"
#include "framework/zelm_defines.h"

namespace {
using E = PlayFabBase::RESPONSE_EVENT;
using C = PlayFabManager::RESPONSE_EVENT_CUSTOM;
}  // namespace

void InterimLobbyStart::Update() {
    // started_ is set only once a wrapper exists, so until then each Update tries again.
    if (!enabled || started_ || engine::World::Get().CurrentScene() != "SceneLobby") return;
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend) return;
    started_ = true;
    EventManager::AddListener(E::Login, this, &InterimLobbyStart::OnLogin);
    EventManager::AddListener(C::LoadGame, this, &InterimLobbyStart::OnLoadGame);
    EventManager::AddListener(E::GetTitleNews, this, &InterimLobbyStart::OnTitleNews);
    EventManager::AddListener(E::GetTitleData, this, &InterimLobbyStart::OnTitleData);
    EventManager::AddListener(E::GetAccountInfo, this, &InterimLobbyStart::OnAccountInfo);
    // Comes after the listeners because Login broadcasts at once when the player is already signed
    // in.
    backend->Login();
}

void InterimLobbyStart::OnLogin() {
    PlayFabBase* backend = PlayFabBase::Instance();
    // The login event also comes after a failed login, so the state has to be checked.
    if (!backend || !backend->IsLogin()) return;
    backend->RequestGetUserData(PlayFabUserData("user_load", UserData::SaveKey(), ""));
    backend->RequestGetTitleData();
    backend->RequestGetTitleNews(10);
}

void InterimLobbyStart::OnLoadGame(const std::string& text) {
    if (text.empty()) return;
    auto cloud = SaveData::FromJson(text);
    // Only a strictly higher version replaces the local record; at equal versions the local one
    // stays.
    if (!cloud || cloud->save_version <= UserData::Instance()->save_version) return;
    UserData::Instance()->Save(text, "LoadGame", false);
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);
}

void InterimLobbyStart::OnTitleNews() {
    if (!PlayFabCenter::titleNewsList) return;
    for (const auto& item : *PlayFabCenter::titleNewsList) ZelmDefines::ShowTitleNews(item);
}

void InterimLobbyStart::OnTitleData() {
    if (!PlayFabCenter::titleDataList) return;
    const auto& data = *PlayFabCenter::titleDataList;
    // Each key is optional: a missing one leaves the value in ServerData as it is.
    if (auto it = data.find("Video"); it != data.end()) ServerData::SetVideo(it->second);
    if (auto it = data.find("Coupon"); it != data.end()) ServerData::SetCoupon(it->second);
    if (auto it = data.find("minVersion"); it != data.end()) ServerData::SetMinVersion(it->second);
    if (auto it = data.find("BanList"); it != data.end()) ServerData::SetBanList(it->second);
}

void InterimLobbyStart::OnAccountInfo() {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (backend && !backend->display_name.empty())
        UserData::Instance()->display_name = backend->display_name;
}
