#pragma once
// The backend wrapper as the player record sees it. The online service is not wired in yet:
// Instance() stays null until a wrapper registers itself, and every caller treats a null
// wrapper exactly like one that is not signed in.
#include <cstdint>
#include <string>
#include <utility>

// The command that travels with a user-data request and comes back with its result.
struct PlayFabUserData {
    std::string cmd;   // what to do with the result ("user_save", "user_load", "save", "backup")
    std::string key;   // the user-data key
    std::string data;  // the text to write, or the local copy to compare with

    PlayFabUserData() = default;
    PlayFabUserData(std::string cmd_, std::string key_, std::string data_)
        : cmd(std::move(cmd_)), key(std::move(key_)), data(std::move(data_)) {}
};

// A statistic upload, passed with the request and returned with its response.
struct PlayFabPlayerStatistics {
    std::string id;   // not set by the game
    std::string key;  // the statistic (leaderboard) name
    int32_t score = 0;

    PlayFabPlayerStatistics() = default;
    PlayFabPlayerStatistics(std::string id_, std::string key_, int32_t score_)
        : id(std::move(id_)), key(std::move(key_)), score(score_) {}
};

class PlayFabBase {
public:
    enum class SERVER { ALPHA = 0, BETA = 1, REAL = 2 };

    virtual ~PlayFabBase();

    // The live wrapper, or nullptr while there is none.
    static PlayFabBase* Instance() { return instance; }

    // Per-environment key: "<server>_<key>", e.g. "REAL_SAVE". The environment is always REAL.
    static std::string GetKey(const std::string& key);

    bool IsLogin() const { return is_login; }
    void SetIsLogin(bool login) { is_login = login; }

    // Requests; none of them waits for its answer.
    virtual void RequestGetUserData(PlayFabUserData data);
    virtual void RequestUpdateUserData(PlayFabUserData data);
    virtual void RequestClearUserData(PlayFabUserData data);
    virtual void RequestUpdatePlayerStatistics(PlayFabPlayerStatistics data);

protected:
    // A wrapper makes itself the live one by setting this (and clears it when it goes away).
    static inline PlayFabBase* instance = nullptr;
    bool is_login = false;
};

const char* ServerName(PlayFabBase::SERVER server);
