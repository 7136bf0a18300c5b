#pragma once
// Loads the top of a leaderboard together with one user-data text of every listed player,
// one player at a time (the next read goes out only after the previous answer came back).
//
//   | state    | enters                          | leaves                               |
//   |----------|---------------------------------|--------------------------------------|
//   | idle     | start, FinishLoad               | a GetLeaderBoard page with rows      |
//   | loading  | the first read of the page      | FinishLoad (idle) or FailLoad (stays |
//   |          |                                 | loading: later loads are ignored)    |
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "backend/play_fab_records.h"
#include "engine/component.h"
#include "framework/zelm_defines.h"

class PlayFabRanking : public engine::Component {
public:
    static PlayFabRanking* Instance() { return instance; }

    std::function<void()> ActionFinishLoad;
    std::function<void()> ActionFailLoad;
    std::vector<PlayerLeaderboardEntry> rank_list;
    std::map<std::string, std::string> rank_dic;
    int count = 0;
    int rank_max = 100;
    float timeout = 300;
    bool is_data_request = false;
    bool is_data_loading = false;
    std::string user_save_key = "SAVEDATA";
    std::string statistics_name = ZelmDefines::StatisticName(ZelmDefines::LEADER_BOARD::TopScore);

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void RequestLoad(const std::string& name, int max);

private:
    void Login();
    void GetLeaderBoard();
    void GetUserDataForID(const std::string& playfab_id, const PlayFabUserDataResult& result);
    engine::Co Load();
    void FinishLoad();
    void FailLoad();

    static inline PlayFabRanking* instance = nullptr;
};
