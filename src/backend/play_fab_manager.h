#pragma once
// The game's backend wrapper: PlayFabBase plus what this game does with the answers. It
// lives in "SceneManager" and survives scene changes.
//
// - Pumps the client layer once per frame, so every result handler runs here, on the main
//   thread, in a frame after its request.
// - Fills the caches of PlayFabCenter (leaderboard pages, news, title data, friends).
// - The cloud-save decision: a save reads the cloud copy first and uploads only when the
//   cloud has none, an empty one or an older one (save_version decides); every hundredth
//   version also goes to the backup key.
// - The friend-request list kept in a player's user data.
// - A debug overlay in the ALPHA and BETA environments.
#include <functional>
#include <string>

#include "backend/play_fab_base.h"

class PlayFabManager : public PlayFabBase {
public:
    enum class RESPONSE_EVENT_CUSTOM {
        ResponseUpdateUserDataForFriends = 0,  // never broadcast
        ResponseSendAddFriendRemove = 1,       // none
        SaveGame = 2,                          // std::string (save JSON)
        LoadGame = 3,                          // std::string (cloud save JSON, or empty)
    };

    float fps = 0;
    float fps_min = 100;

    static PlayFabManager* Instance() { return dynamic_cast<PlayFabManager*>(instance); }

    // "<server>_request_friend": where a player's friend requests are kept.
    std::string request_friend_key() const { return GetKey("request_friend"); }

    void Awake() override;
    void Init() override;
    void Update() override;
    void OnGUI() override;

    // Friend requests (no sign-in test of their own: without a login the service refuses).
    void RequestSendAddFriend(const std::string& id);
    void RequestSendAddFriendRemove(const std::string& friend_id);
    // Would store another player's friend-request list; the game never writes other players'
    // data, so it does nothing.
    void RequestUpdateAddFriends(const std::string& id, const std::string& key,
                                 const std::string& data);

    // The overlay's label as the immediate-mode pass draws it (empty text: nothing drawn).
    struct OverlayLabel {
        std::string text;
        float x = 0, y = 0, width = 200, height = 10;
        int fontSize = 10;
    };
    OverlayLabel Overlay(float screen_height) const;
    // Draws one overlay label instead of the engine's debug overlay (tests, other painters).
    static inline std::function<void(const OverlayLabel&)> DrawLabel;
    // The game's client version shown by the overlay (set by the device utilities).
    static inline std::function<float()> ClientVersion;

protected:
    void ResponseGetLeaderboard(const backend::client::GetLeaderboardResult& result,
                                const std::string& statistic) override;
    void ResponseGetLeaderboardAroundPlayer(const backend::client::GetLeaderboardResult& result,
                                            const std::string& statistic) override;
    void ResponseGetFriendLeaderboard(const backend::client::GetLeaderboardResult& result,
                                      const std::string& statistic) override;
    void ResponseGetTitleNews(const backend::client::GetTitleNewsResult& result) override;
    void ResponseGetTitleData(const backend::client::GetTitleDataResult& result) override;
    void ResponseGetFriendsList(const backend::client::GetFriendsListResult& result) override;
    void ResponseCloudScript(const backend::client::ExecuteCloudScriptResult& result) override;

private:
    // The cloud-save layer, reached through the bus.
    void GetUserData(const PlayFabUserDataResult& result);
    void UpdateUserData(const PlayFabUserData& command);
    void SaveDataLocalToServer(const PlayFabUserData& command);
    void BackupSavePlayFab(const std::string& text);

    void ResponseSendAddFriend(const PlayFabUserDataResult& result);
    void ResponseSendAddFriendRemove(const PlayFabUserDataResult& result,
                                     const std::string& friend_id);
    bool CacheLeaderboard(const backend::client::GetLeaderboardResult& result,
                          const std::string& statistic, LeaderBoardEntryData::KIND kind);
};

DORVIK_ENUM_NAMES(PlayFabManager::RESPONSE_EVENT_CUSTOM, ResponseUpdateUserDataForFriends,
                  ResponseSendAddFriendRemove, SaveGame, LoadGame)
