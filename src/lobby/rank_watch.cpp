/*
 * Gets a player's best run and starts it. Request plays the player's own run from disk if it can;
 * otherwise it puts the id in pending_ and asks the backend, and OnData, OnFail or the spinner's
 * time-out ends the wait. A filled pending_ blocks further requests and tells which answer belongs
 * to this one.
 */
#include "lobby/rank_watch.h"

#include "backend/play_fab_base.h"
#include "engine/application.h"
#include "engine/durable_file.h"
#include "engine/log.h"
#include "engine/trace.h"
#include "flight/core/run_record.h"
#include "flight/watch.h"
#include "framework/loading_ui.h"
#include "framework/notice_popup.h"
#include "framework/zelm_defines.h"
#include "lobby/lobby_manager.h"

namespace {
using R = PlayFabBase::RESPONSE_EVENT;
}

void RankWatch::Awake() {
    instance = this;
    EventManager::AddListener(R::GetUserReadOnlyDataForID, this, &RankWatch::OnData);
    EventManager::AddListener(R::GetUserReadOnlyDataFail, this, &RankWatch::OnFail);
    EventManager::AddListener(LoadingUI::EVENT::DELAY_HIDE, this, &RankWatch::OnSpinnerTimeout);
}

void RankWatch::Start() {
    // Back from a watched run: where it was asked for.
    if (watch::TakeReturn())
        EventManager::Broadcast(LobbyManager::EVENT::MENU_OPEN,
                                LobbyManager::MENU_LIST::Menu_Ranking);
}

void RankWatch::OnDestroy() {
    // A newer RankWatch may already have set instance in its Awake, and must not be cleared by the
    // old one.
    if (instance == this) instance = nullptr;
}

void RankWatch::Request(const std::string& player_id) {
    if (player_id.empty() || Waiting()) return;
    engine::Trace::Emit("watch_request", {{"player", player_id}});
    // Tried before the login check, so the own run can play while signed out; if it does not
    // start, the service is asked as for any other row.
    if (player_id == PlayFabBase::PlayFabId() && PlayOwnBest()) return;
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend || !backend->IsLogin()) {
        Refuse("not signed in");
        if (backend) backend->RetryLogin();
        return;
    }
    // Set before the request goes out, so that even an immediate answer matches.
    pending_ = player_id;
    EventManager::Broadcast(LoadingUI::EVENT::SHOW);
    backend->RequestGetUserReadOnlyDataForID(player_id, kBestRunKey);
}

bool RankWatch::PlayOwnBest() {
    const auto& dir = engine::Application::DataDir();
    if (dir.empty()) return false;
    std::string text, error;
    // A read that does not give text returns false, which sends Request on to the service.
    if (engine::ReadFileCapped(dir / "runs" / "best.run", flight::kMaxRecordBytes, text, error) !=
        engine::ReadResult::Text)
        return false;
    return watch::Start({reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void RankWatch::OnData(const std::string& player_id, const PlayFabUserDataResult& result) {
    // Drops late answers: with "B" pending, one for "A" changes nothing.
    if (player_id != pending_) return;
    pending_.clear();
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    const auto found = result.Data.find(kBestRunKey);
    if (found == result.Data.end() || found->second.Value.empty()) {
        Refuse("the player has no best run kept");
        return;
    }
    std::string why;
    if (!watch::StartFromBase64(found->second.Value, &why)) Refuse(why);
}

void RankWatch::OnFail(const std::string& player_id) {
    if (player_id != pending_) return;
    pending_.clear();
    EventManager::Broadcast(LoadingUI::EVENT::HIDE);
    Refuse("the service did not answer");
}

void RankWatch::OnSpinnerTimeout() {
    // The spinner is shared with other requests, so its time-out may not concern this one.
    if (!Waiting()) return;
    pending_.clear();
    Refuse("no answer in time");
}

void RankWatch::Refuse(const std::string& why) {
    engine::Trace::Emit("watch_refused", {{"reason", why}});
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm,
                       ZelmDefines::GetLocalization("Lobby_Ranking_NoReplay"));
}
