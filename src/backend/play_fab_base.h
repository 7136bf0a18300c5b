#pragma once
// The backend wrapper: one long-lived component that makes every call the game sends to the
// online service and announces every answer on the event bus as a RESPONSE_EVENT value.
// Screens call a Request... operation and listen for the event; they never talk to the
// client layer themselves.
//
// Every request follows one pattern: dropped silently while not signed in (the logins
// aside); otherwise sent through the client layer, whose handlers run on the main thread in
// a later frame. Most errors go to OnError, which does nothing; login, display-name, coupon,
// friend and leaderboard failures are announced as events. A failure to reach the service
// (no answer, a dead gateway) is told apart from a refusal, so a screen can say which.
//
// Scores are never lost to an outage: a statistic upload is kept in the data folder
// (PlayFabPending) until the service confirms it, and is sent again at the next login or
// when the service answers again after an outage. The verified boards (the best score) take
// no plain number: a run for them goes as its record through SubmitRun, kept the same way
// (PendingRuns) until the service has checked it.
//
//   EventManager::AddListener(PlayFabBase::RESPONSE_EVENT::Login, this, &Lobby::OnLogin);
//   PlayFabBase::Instance()->Login();
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "backend/client/client.h"
#include "backend/client/records.h"
#include "backend/play_fab_records.h"
#include "data/record_cloud.h"
#include "engine/component.h"
#include "events/event_manager.h"

class PlayFabBase : public engine::Component, public RecordCloud {
public:
    enum class SERVER { ALPHA = 0, BETA = 1, REAL = 2 };

    enum class RESPONSE_EVENT {
        Login = 0,                      // none; read IsLogin()
        GetAccountInfo = 1,             // none
        UpdateUserData = 2,             // PlayFabUserData
        GetUserData = 3,                // PlayFabUserDataResult
        GetUserDataForID = 4,           // std::string (player id), PlayFabUserDataResult
        UpdatePlayerStatistics = 5,     // PlayFabPlayerStatistics
        GetLeaderBoard = 6,             // none
        GetLeaderBoardAround = 7,       // none
        GetFriendLeaderBoard = 8,       // none
        UpdateDisplayNameSuccess = 9,   // none
        UpdateDisplayNameFail = 10,     // none
        RedeemCouponSuccess = 11,       // std::string (first granted item id)
        RedeemCouponFail = 12,          // std::string (error code name)
        GetFriendsList = 13,            // none
        AddFriendSuccess = 14,          // none after an add by id; bool true after one by name
        RemoveFriend = 15,              // none
        SetFriendTags = 16,             // none
        AddFriendFail = 17,             // none
        GetTitleNews = 18,              // none
        GetTitleData = 19,              // none
        CloudScript = 20,               // std::string (function), nlohmann::json (result)
        GetContentDownloadUrl = 21,     // std::string (key), std::string (address)
        GetTime = 22,                   // backend::client::DateTime
        GetLeaderBoardFail = 23,        // std::string (statistic); page or around-player page
        GetUserReadOnlyDataForID = 24,  // std::string (player id), PlayFabUserDataResult
        GetUserReadOnlyDataFail = 25,   // std::string (player id)
    };

    // One environment and its title id (scene settings).
    struct PlayFabLink {
        SERVER server = SERVER::REAL;
        std::string titleId;
    };

    static constexpr const char* LOG_PREFIX = "# PlayFab >> ";

    PlayFabBase() = default;
    ~PlayFabBase() override;

    // The live wrapper, or nullptr while there is none.
    static PlayFabBase* Instance() { return instance; }

    // Per-environment key "<server>_<key>" ("REAL_SAVE") of the live wrapper's environment
    // (REAL while there is no wrapper).
    static std::string GetKey(const std::string& key);

    // The client layer every wrapper sends through; set once at start-up (tests set their
    // own). Without one, every call fails at once as if no backend existed.
    static void SetClient(std::shared_ptr<backend::client::Client> client);
    static backend::client::Client* GetClient();

    // Scene settings and state.
    std::optional<backend::client::UserAccountInfo> accountInfo;
    SERVER server = SERVER::REAL;
    std::optional<std::vector<PlayFabLink>> linkList;
    std::optional<PlayFabLink> currentLink;
    bool isInit = false;
    std::string display_name;

    bool IsLogin() const { return is_login; }
    void SetIsLogin(bool login);
    // A login was sent and has not been answered yet.
    bool IsLoggingIn() const { return login_in_flight; }
    // The last failure announced as an event (display name, coupon, friends, leaderboard)
    // was the service out of reach rather than a refusal.
    bool last_fail_unreachable = false;
    // No answer at all, a time-out or a dead gateway: the service was not reached.
    static bool IsUnreachable(const backend::client::PlayFabError& error);

    // Identities, read from and written to the preference store on every use.
    static std::string PlayFabId();
    static void SetPlayFabId(const std::string& id);
    static std::string CustomId();  // "CustomID", else the device identifier
    static void SetCustomId(const std::string& id);
    static std::string GooglePlayId();  // the game service's id, kept under "GooglePlayId"
    static std::string GameCenterId();
    static bool IsPlatformLogin();
    // The game service's player id while it is signed in, else empty (set by the service).
    static inline std::function<std::string()> GameServicePlayerId;

    // The creation step: the first wrapper becomes the live one and survives scene changes.
    void Awake() override;
    virtual void Init();

    // ---- The player record's cloud half (the live wrapper is the record's RecordCloud) -----
    std::string RecordKey(const std::string& key) const override { return GetKey(key); }
    bool SignedIn() const override { return IsLogin(); }
    void FetchThenUpload(const std::string& key, const std::string& data) override;
    void Upload(const std::string& key, const std::string& data) override;
    void UploadStatistic(const std::string& name, int32_t value) override;
    void EraseAndSignOut(const std::string& key) override;

    // ---- Login and identity -------------------------------------------------------------
    void Login();
    // Login() again unless signed in or a login is on its way (a player asking for an online
    // screen after a failed start).
    void RetryLogin();
    void Login(const std::string& custom_id);
    void LoginOffline(const std::string& custom_id);
    void RequestLoginWithCustom(const std::string& CustomId, bool CreateAccount);
    void RequestLoginWithAndroidDeviceID(const std::string& AndroidDeviceId, bool CreateAccount);
    void RequestLoginWithGameCenter(const std::string& PlayerId, bool CreateAccount);
    void RequestLinkCustomID(const std::string& CustomId);
    void RequestGetAccountInfo();
    void RequestUpdateUserTitleDisplayName(std::string DisplayName);

    // ---- Cloud save (user data) --------------------------------------------------------
    virtual void RequestGetUserData(PlayFabUserData data);
    virtual void RequestUpdateUserData(PlayFabUserData data);
    virtual void RequestClearUserData(PlayFabUserData data);
    void RequestGetUserDataForID(const std::string& playfab_id, const std::string& key);
    // Another player's read-only data (what the service keeps for them); a failure is
    // announced too, so a screen waiting for it never waits for nothing.
    void RequestGetUserReadOnlyDataForID(const std::string& playfab_id, const std::string& key);

    // ---- Statistics and leaderboards ---------------------------------------------------
    virtual void RequestUpdatePlayerStatistics(PlayFabPlayerStatistics data);
    // The boards that take only runs the service flew again; a plain upload to them is
    // dropped here, as the service would refuse it.
    static bool IsVerifiedStatistic(const std::string& statistic);
    // A run's record (base64) for the verified boards: kept in the data folder, sent as
    // "submitRun" now or at the next login, and forgotten once the service answered it.
    // `day` ("YYYY-MM-DD", or empty) marks a run of the day's course.
    void SubmitRun(const std::string& record_base64, const std::string& day);
    void RequestGetLeaderboard(const std::string& StatisticName, int StartPosition,
                               int MaxResultsCount);
    void RequestGetLeaderboardAroundPlayer(const std::string& StatisticName, int MaxResultsCount);
    void RequestGetFriendLeaderboard(const std::string& StatisticName, int StartPosition,
                                     int MaxResultsCount);

    // ---- Title content, coupons, friends, time, server functions -----------------------
    void RequestGetTitleNews(int Count);
    void RequestGetTitleData(std::optional<std::vector<std::string>> Keys = std::nullopt);
    void RequestRedeemCoupon(const std::string& CouponCode);
    void RequestGetTime();
    void RequestCloudScript(const std::string& FunctionName);
    // A server function with a parameter (a run's record for "submitRun").
    void RequestCloudScript(const std::string& FunctionName, nlohmann::json FunctionParameter);
    void RequestGetContentDownloadUrl(const std::string& Key);
    void RequestWriteTitleEvent(const std::string& EventName);
    void RequestGetFriendsList();
    void RequestAddFriend(const std::string& playfabId);
    void RequestAddFriendForDisplayName(const std::string& FriendTitleDisplayName);
    void RequestRemoveFriend(const std::string& playfabId);
    void RequestSetFriendTags(const std::string& playfabId, const std::string& tag);

    // The default error handler: nothing happens.
    virtual void OnError(const backend::client::PlayFabError& error);

protected:
    // Response operations; the base versions only broadcast their event.
    virtual void ResponseGetLeaderboard(const backend::client::GetLeaderboardResult& result,
                                        const std::string& statistic);
    virtual void ResponseGetLeaderboardAroundPlayer(
        const backend::client::GetLeaderboardResult& result, const std::string& statistic);
    virtual void ResponseGetTitleNews(const backend::client::GetTitleNewsResult& result);
    virtual void ResponseGetTitleData(const backend::client::GetTitleDataResult& result);
    virtual void ResponseGetFriendsList(const backend::client::GetFriendsListResult& result);
    virtual void ResponseGetFriendLeaderboard(const backend::client::GetLeaderboardResult& result,
                                              const std::string& statistic);
    virtual void ResponseCloudScript(const backend::client::ExecuteCloudScriptResult& result);
    virtual void ResponseGetContentDownloadUrl(
        const backend::client::GetContentDownloadUrlResult& result, const std::string& key);
    virtual void ResponseWriteTitleEvent(const backend::client::WriteEventResponse& result);
    virtual void ResponseGetTime(const backend::client::GetTimeResult& result);

    void ResponseLogin(const backend::client::LoginResult& result);
    void ResponseLoginError(const backend::client::PlayFabError& error);
    void ResponseGetAccountInfo(const backend::client::GetAccountInfoResult& result);

    // Sends the statistics and runs kept for later (at login, and when the service answers
    // again).
    void SendPendingScores();
    void SendRun(const std::string& name, const std::string& record, const std::string& day);
    // What the service said of a run (its verdict, or the error that answered it): logged,
    // and a refusal's reason traced.
    static void RunAnswered(const nlohmann::json& verdict, std::string reason, std::string message);
    // Every answer passes here: the first one after an outage sends what was kept back.
    void NoteAnswer(bool reached);

    // Sends through the client with handlers that only run while this wrapper lives.
    template <typename Req, typename Res, typename OnResult, typename OnFail>
    void Send(const Req& request, OnResult on_result, OnFail on_error);
    // The default error path as a handler.
    auto Ignore() {
        return [this](const backend::client::PlayFabError& e) { OnError(e); };
    }
    // A leaderboard page that did not come: announced, so a screen waiting for it can say so.
    auto LeaderboardFailed(std::string statistic) {
        return [this, statistic](const backend::client::PlayFabError& e) {
            last_fail_unreachable = IsUnreachable(e);
            OnError(e);
            EventManager::Broadcast<std::string>(RESPONSE_EVENT::GetLeaderBoardFail, statistic);
        };
    }

    std::string TitleId() const { return currentLink ? currentLink->titleId : std::string(); }

    // A wrapper makes itself the live one by setting this (and clears it when it goes away).
    static inline PlayFabBase* instance = nullptr;
    bool is_login = false;
    bool login_in_flight = false;
    bool unreachable_seen = false;         // a call failed unreached since the last answer
    std::set<std::string> runs_in_flight;  // kept runs sent and not answered yet
};
template <typename Req, typename Res, typename OnResult, typename OnFail>
void PlayFabBase::Send(const Req& request, OnResult on_result, OnFail on_error) {
    engine::LifetimeWatch alive = Watch();
    GetClient()->template Call<Req, Res>(
        request,
        [this, alive, on_result](const Res& r) {
            if (!alive.Alive()) return;
            on_result(r);
            NoteAnswer(true);
        },
        [this, alive, on_error](const backend::client::PlayFabError& e) {
            if (!alive.Alive()) return;
            NoteAnswer(!IsUnreachable(e));
            on_error(e);
        });
}

DORVIK_ENUM_NAMES(PlayFabBase::SERVER, ALPHA, BETA, REAL)
DORVIK_ENUM_NAMES(PlayFabBase::RESPONSE_EVENT, Login, GetAccountInfo, UpdateUserData, GetUserData,
                  GetUserDataForID, UpdatePlayerStatistics, GetLeaderBoard, GetLeaderBoardAround,
                  GetFriendLeaderBoard, UpdateDisplayNameSuccess, UpdateDisplayNameFail,
                  RedeemCouponSuccess, RedeemCouponFail, GetFriendsList, AddFriendSuccess,
                  RemoveFriend, SetFriendTags, AddFriendFail, GetTitleNews, GetTitleData,
                  CloudScript, GetContentDownloadUrl, GetTime, GetLeaderBoardFail,
                  GetUserReadOnlyDataForID, GetUserReadOnlyDataFail)

const char* ServerName(PlayFabBase::SERVER server);

// UTF-8 aware length and cut, in characters (names are cut where a character ends).
size_t TextLength(const std::string& text);
std::string TextPrefix(const std::string& text, size_t characters);
