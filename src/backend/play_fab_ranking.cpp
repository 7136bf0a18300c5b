/*
 * Walks a leaderboard page player by player: Login or a caller starts RequestLoad, the page's
 * arrival fills rank_list and starts Load, and each user-data answer goes into rank_dic. The
 * coroutine and the answer handler meet in is_data_request, which Load raises before a read and
 * GetUserDataForID lowers. Start has to run before a login event for the automatic first load to
 * happen.
 */
#include "backend/play_fab_ranking.h"

#include "backend/play_fab_base.h"
#include "backend/play_fab_center.h"
#include "events/event_manager.h"

namespace {
constexpr double kPoll = 0.05;  // seconds between looks at the read in flight
}

void PlayFabRanking::Awake() {
    instance = this;
}

void PlayFabRanking::OnDestroy() {
    if (instance == this) instance = nullptr;
}

void PlayFabRanking::Start() {
    using E = PlayFabBase::RESPONSE_EVENT;
    EventManager::AddListener(E::Login, this, &PlayFabRanking::Login);
    EventManager::AddListener(E::GetLeaderBoard, this, &PlayFabRanking::GetLeaderBoard);
    EventManager::AddListener(E::GetUserDataForID, this, &PlayFabRanking::GetUserDataForID);
}

void PlayFabRanking::Login() {
    RequestLoad(statistics_name, rank_max);
}

void PlayFabRanking::RequestLoad(const std::string& name, int max) {
    PlayFabBase* backend = PlayFabBase::Instance();
    if (!backend || !backend->IsLogin() || is_data_loading) return;
    statistics_name = name;
    rank_max = max;
    backend->RequestGetLeaderboard(name, 0, max);
}

void PlayFabRanking::GetLeaderBoard() {
    const auto* page = PlayFabCenter::FindPage(statistics_name, LeaderBoardEntryData::KIND::GLOBAL);
    if (!page) return;
    rank_list = page->list;
    rank_dic.clear();
    StartCoroutine(Load(), "Load");
}

engine::Co PlayFabRanking::Load() {
    // Counts waiting time over the whole page and is not reset per player, so timeout limits the
    // full walk.
    double elapsed = 0;
    count = 0;
    if (rank_list.empty()) co_return;
    const int rows = static_cast<int>(rank_list.size());
    is_data_loading = true;
    while (count < rows) {
        // Raised before the request goes out, so an answer delivered during the call is not
        // overwritten and then waited for.
        is_data_request = true;
        if (PlayFabBase* backend = PlayFabBase::Instance())
            backend->RequestGetUserDataForID(rank_list[count].PlayFabId, user_save_key);
        ++count;
        while (is_data_request) {
            co_await engine::WaitSeconds(kPoll);
            elapsed += kPoll;
            if (elapsed > timeout) {
                FailLoad();
                co_return;
            }
        }
    }
    FinishLoad();
}

void PlayFabRanking::GetUserDataForID(const std::string& playfab_id,
                                      const PlayFabUserDataResult& result) {
    if (auto it = result.Data.find(user_save_key); it != result.Data.end())
        rank_dic[playfab_id] = it->second.Value;
    // Lowered even when the player has no entry under user_save_key; such a player just stays out
    // of rank_dic.
    is_data_request = false;
}

void PlayFabRanking::FinishLoad() {
    is_data_loading = false;
    // Taken out of the member before the call, so the action can set a new one.
    auto action = std::move(ActionFinishLoad);
    ActionFinishLoad = nullptr;
    if (action) action();
}

void PlayFabRanking::FailLoad() {
    auto action = std::move(ActionFailLoad);
    ActionFailLoad = nullptr;
    if (action) action();
}
