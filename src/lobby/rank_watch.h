#pragma once
// Watching a ranking row's run. A tap on a row asks the service for that player's best run
// (their read-only user data "BestRun", which the service writes when it posts a verified
// best); the player's own row plays the best run kept in the data folder, or the service's
// when there is none. The run plays in the game scene (flight/watch.h); a row without a
// record, or with one the game cannot fly, says so in a short notice and nothing changes.
//
// It lives in the lobby scene; back from a watched run it shows the ranking again.
#include <string>

#include "backend/play_fab_records.h"
#include "engine/component.h"

class RankWatch : public engine::Component {
public:
    static constexpr const char* kBestRunKey = "BestRun";

    static RankWatch* Instance() { return instance; }

    // The run of the player with this id (empty: not a player, nothing happens).
    void Request(const std::string& player_id);
    bool Waiting() const { return !pending_.empty(); }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    void OnData(const std::string& player_id, const PlayFabUserDataResult& result);
    void OnFail(const std::string& player_id);
    void OnSpinnerTimeout();
    void Refuse(const std::string& why);
    bool PlayOwnBest();

    std::string pending_;  // the player whose run is on its way
    static inline RankWatch* instance = nullptr;
};
