#pragma once
// The request and result records of every call the game makes, and their JSON form on the
// wire (see the wire-format note in docs/backend.md). A request knows its call name and
// writes its body; a result reads itself from an answer's "data" through a Reader, which
// turns any member of the wrong type into an unreadable answer.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "backend/client/json_read.h"
#include "wire/calls.h"

namespace backend::client {

// ---- Errors ---------------------------------------------------------------------------------

// The wire format's error codes, plus two of the client's own.
enum class ErrorCode : int {
    Success = 0,
    UnreadableAnswer = -2,  // the answer was not the wire format (client side)
#define DORVIK_WIRE_ERROR(name, code, status) name = code,
#include "wire/errors.def"
#undef DORVIK_WIRE_ERROR
};
// The code's name ("CouponCodeNotFound"); a number the client does not know prints as itself.
std::string ErrorCodeName(int code);

struct PlayFabError {
    int HttpCode = 0;  // 0: no answer at all (network failure, time-out)
    std::string HttpStatus;
    int Error = 0;          // the numeric code (ErrorCode)
    std::string ErrorName;  // its name as the service sent it, or ErrorCodeName(Error)
    std::string ErrorMessage;
    std::map<std::string, std::vector<std::string>> ErrorDetails;
    int RetryAfterSeconds = 0;

    ErrorCode Code() const { return static_cast<ErrorCode>(Error); }
    static PlayFabError Make(ErrorCode code, std::string message, int http = 0);
};

// ---- Shared pieces ---------------------------------------------------------------------------

struct PlayerLeaderboardEntry {
    std::string PlayFabId;
    std::string DisplayName;  // may be empty
    int32_t StatValue = 0;
    int32_t Position = 0;  // 0-based
};

struct UserDataRecord {
    std::string Value;
    DateTime LastUpdated{};
    std::string Permission;  // "Public" or "Private"
};

struct NewsItem {
    std::string NewsId;
    DateTime Timestamp{};
    std::string Title;
    std::string Body;
};

struct ItemInstance {
    std::string ItemId;
    std::string ItemInstanceId;
};

struct FriendInfo {
    std::string FriendPlayFabId;
    std::optional<std::string> TitleDisplayName;  // absent when the friend never set one
    std::vector<std::string> Tags;
};

struct UserTitleInfo {
    std::optional<std::string> DisplayName;
    DateTime Created{}, FirstLogin{}, LastLogin{};
    bool isBanned = false;
};

struct UserAccountInfo {
    std::string PlayFabId;
    DateTime Created{};
    UserTitleInfo TitleInfo;
    std::string CustomId;  // CustomIdInfo.CustomId
};

// ---- Requests (call name, JSON body) --------------------------------------------------------

struct LoginWithCustomIDRequest {
    static constexpr const char* kCall = dorvik::wire::call::LoginWithCustomID;
    std::string TitleId, CustomId;
    bool CreateAccount = false;
    nlohmann::json ToJson() const;
};
struct LoginWithAndroidDeviceIDRequest {
    static constexpr const char* kCall = dorvik::wire::call::LoginWithAndroidDeviceID;
    std::string TitleId, AndroidDeviceId, OS, AndroidDevice;
    bool CreateAccount = false;
    nlohmann::json ToJson() const;
};
struct LoginWithGameCenterRequest {
    static constexpr const char* kCall = dorvik::wire::call::LoginWithGameCenter;
    std::string TitleId, PlayerId;
    bool CreateAccount = false;
    nlohmann::json ToJson() const;
};
struct LinkCustomIDRequest {
    static constexpr const char* kCall = dorvik::wire::call::LinkCustomID;
    std::string CustomId;
    bool ForceLink = false;
    nlohmann::json ToJson() const;
};
struct GetAccountInfoRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetAccountInfo;
    std::string PlayFabId;  // empty: the signed-in player
    nlohmann::json ToJson() const;
};
struct UpdateUserTitleDisplayNameRequest {
    static constexpr const char* kCall = dorvik::wire::call::UpdateUserTitleDisplayName;
    std::string DisplayName;
    nlohmann::json ToJson() const;
};
struct GetUserDataRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetUserData;
    std::string PlayFabId;  // empty: the signed-in player
    std::optional<std::vector<std::string>> Keys;
    nlohmann::json ToJson() const;
};
// The read-only user data the service writes (another player's kept best run): answered as
// GetUserDataResult.
struct GetUserReadOnlyDataRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetUserReadOnlyData;
    std::string PlayFabId;  // empty: the signed-in player
    std::optional<std::vector<std::string>> Keys;
    nlohmann::json ToJson() const;
};
struct UpdateUserDataRequest {
    static constexpr const char* kCall = dorvik::wire::call::UpdateUserData;
    std::map<std::string, std::optional<std::string>> Data;  // nullopt removes the key
    std::vector<std::string> KeysToRemove;
    std::string Permission;  // empty: the service's default (Private)
    nlohmann::json ToJson() const;
};
struct StatisticUpdate {
    std::string StatisticName;
    int32_t Value = 0;
};
struct UpdatePlayerStatisticsRequest {
    static constexpr const char* kCall = dorvik::wire::call::UpdatePlayerStatistics;
    std::vector<StatisticUpdate> Statistics;
    nlohmann::json ToJson() const;
};
struct GetLeaderboardRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetLeaderboard;
    std::string StatisticName;
    int32_t StartPosition = 0, MaxResultsCount = 10;
    std::optional<int32_t> Version;  // absent: the statistic's current version
    nlohmann::json ToJson() const;
};
struct GetLeaderboardAroundPlayerRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetLeaderboardAroundPlayer;
    std::string StatisticName;
    int32_t MaxResultsCount = 10;
    std::string PlayFabId;           // empty: the signed-in player
    std::optional<int32_t> Version;  // absent: the statistic's current version
    nlohmann::json ToJson() const;
};
struct GetFriendLeaderboardRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetFriendLeaderboard;
    std::string StatisticName;
    int32_t StartPosition = 0, MaxResultsCount = 10;
    nlohmann::json ToJson() const;
};
struct GetTitleDataRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetTitleData;
    std::optional<std::vector<std::string>> Keys;  // absent: every key
    nlohmann::json ToJson() const;
};
struct GetTitleNewsRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetTitleNews;
    int32_t Count = 10;
    nlohmann::json ToJson() const;
};
struct GetTimeRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetTime;
    nlohmann::json ToJson() const { return nlohmann::json::object(); }
};
struct RedeemCouponRequest {
    static constexpr const char* kCall = dorvik::wire::call::RedeemCoupon;
    std::string CouponCode;
    nlohmann::json ToJson() const;
};
struct ExecuteCloudScriptRequest {
    static constexpr const char* kCall = dorvik::wire::call::ExecuteCloudScript;
    std::string FunctionName;
    nlohmann::json FunctionParameter;  // null: none
    nlohmann::json ToJson() const;
};
struct GetContentDownloadUrlRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetContentDownloadUrl;
    std::string Key;
    nlohmann::json ToJson() const;
};
struct WriteTitleEventRequest {
    static constexpr const char* kCall = dorvik::wire::call::WriteTitleEvent;
    std::string EventName;
    nlohmann::json Body;  // null: none
    nlohmann::json ToJson() const;
};
struct GetFriendsListRequest {
    static constexpr const char* kCall = dorvik::wire::call::GetFriendsList;
    nlohmann::json ToJson() const { return nlohmann::json::object(); }
};
struct AddFriendRequest {
    static constexpr const char* kCall = dorvik::wire::call::AddFriend;
    std::string FriendPlayFabId, FriendTitleDisplayName;  // one of the two
    nlohmann::json ToJson() const;
};
struct RemoveFriendRequest {
    static constexpr const char* kCall = dorvik::wire::call::RemoveFriend;
    std::string FriendPlayFabId;
    nlohmann::json ToJson() const;
};
struct SetFriendTagsRequest {
    static constexpr const char* kCall = dorvik::wire::call::SetFriendTags;
    std::string FriendPlayFabId;
    std::vector<std::string> Tags;
    nlohmann::json ToJson() const;
};

// ---- Results (read from an answer's "data") --------------------------------------------------

struct LoginResult {
    std::string SessionTicket, PlayFabId;
    bool NewlyCreated = false;
    std::optional<DateTime> LastLoginTime;
    void Read(Reader& r);
};
struct EmptyResult {
    void Read(Reader&) {}
};
struct GetAccountInfoResult {
    UserAccountInfo AccountInfo;
    void Read(Reader& r);
};
struct UpdateUserTitleDisplayNameResult {
    std::string DisplayName;
    void Read(Reader& r);
};
struct GetUserDataResult {
    std::map<std::string, UserDataRecord> Data;
    int64_t DataVersion = 0;
    void Read(Reader& r);
};
struct UpdateUserDataResult {
    int64_t DataVersion = 0;
    void Read(Reader& r);
};
struct GetLeaderboardResult {
    std::optional<std::vector<PlayerLeaderboardEntry>> Leaderboard;  // absent: no rows sent
    int32_t Version = 0;
    void Read(Reader& r);
};
struct GetTitleDataResult {
    std::optional<std::map<std::string, std::string>> Data;
    void Read(Reader& r);
};
struct GetTitleNewsResult {
    std::optional<std::vector<NewsItem>> News;
    void Read(Reader& r);
};
struct GetTimeResult {
    DateTime Time{};
    void Read(Reader& r);
};
struct RedeemCouponResult {
    std::vector<ItemInstance> GrantedItems;
    void Read(Reader& r);
};
struct ScriptExecutionError {
    std::string Error, Message;
};
struct ExecuteCloudScriptResult {
    std::string FunctionName;
    int32_t Revision = 0;
    nlohmann::json FunctionResult;
    std::optional<ScriptExecutionError> Error;
    void Read(Reader& r);
};
struct GetContentDownloadUrlResult {
    std::string URL;
    void Read(Reader& r);
};
struct WriteEventResponse {
    std::string EventId;
    void Read(Reader& r);
};
struct GetFriendsListResult {
    std::optional<std::vector<FriendInfo>> Friends;
    void Read(Reader& r);
};
struct AddFriendResult {
    bool Created = false;
    void Read(Reader& r);
};

using LinkCustomIDResult = EmptyResult;
using UpdatePlayerStatisticsResult = EmptyResult;
using RemoveFriendResult = EmptyResult;
using SetFriendTagsResult = EmptyResult;

// An answer's envelope: the data object of a success, or the error it carries. A body that is
// not the wire format is an UnreadableAnswer error; no answer at all a ServiceUnavailable one.
struct Envelope {
    bool ok = false;
    nlohmann::json data;
    PlayFabError error;
};
Envelope ReadEnvelope(int http_status, const std::string& body, int retry_after_header = 0);

// Reads a typed result out of a success's data; false (with the reason) when unreadable.
template <typename R>
bool ReadResult(const nlohmann::json& data, R& out, std::string& why) {
    Reader r(data);
    if (r.ok()) out.Read(r);
    why = r.why();
    return r.ok();
}

}  // namespace backend::client
