/*
 * Writes request records as JSON bodies and reads the service's answers back into result records.
 * ReadEnvelope first sorts an HTTP answer into success data or an error; ReadResult then wraps
 * that data in a Reader and hands it to the result's Read. Nested objects and array rows get a
 * Reader of their own, whose verdict must be passed up with Take or its failure is lost. Reading
 * goes on after a problem, so a record may be partly filled and counts only when ReadResult
 * returns true.
 */
#include "backend/client/records.h"

#include <fmt/format.h>

#include <utility>

#include "wire/errors.h"

namespace backend::client {
namespace {

using json = nlohmann::json;

// An empty list becomes [] rather than null.
json Keys(const std::vector<std::string>& keys) {
    return json(keys);
}

// Reads one row into e and reports a problem under its index, as in "Leaderboard[3]: Position:
// missing". A row that is null or not an object fails as well, since the Reader constructor
// demands an object.
void ReadEntry(const json& row, PlayerLeaderboardEntry& e, Reader& outer, size_t i) {
    Reader r(row);
    r.Req("PlayFabId", e.PlayFabId);
    r.Opt("DisplayName", e.DisplayName);
    r.Req("StatValue", e.StatValue);
    r.Req("Position", e.Position);
    outer.Take(r, fmt::format("Leaderboard[{}]", i));
}

}  // namespace

std::string ErrorCodeName(int code) {
    // Success and UnreadableAnswer are added by the enum itself, outside the included error list,
    // so they are answered before the table is searched.
    if (code == static_cast<int>(ErrorCode::Success)) return "Success";
    if (code == static_cast<int>(ErrorCode::UnreadableAnswer)) return "UnreadableAnswer";
    if (const auto* known = dorvik::wire::FindError(code)) return std::string(known->name);
    return std::to_string(code);
}

PlayFabError PlayFabError::Make(ErrorCode code, std::string message, int http) {
    PlayFabError e;
    e.HttpCode = http;
    e.Error = static_cast<int>(code);
    // Derived from e.Error, which must therefore be set first.
    e.ErrorName = ErrorCodeName(e.Error);
    e.ErrorMessage = std::move(message);
    return e;
}

// ---- Requests --------------------------------------------------------------------------------

json LoginWithCustomIDRequest::ToJson() const {
    // nlohmann turns a list of pairs that each start with a string into an object. CreateAccount
    // is sent even when false.
    return {{"TitleId", TitleId}, {"CustomId", CustomId}, {"CreateAccount", CreateAccount}};
}
json LoginWithAndroidDeviceIDRequest::ToJson() const {
    return {{"TitleId", TitleId},
            {"AndroidDeviceId", AndroidDeviceId},
            {"OS", OS},
            {"AndroidDevice", AndroidDevice},
            {"CreateAccount", CreateAccount}};
}
json LoginWithGameCenterRequest::ToJson() const {
    return {{"TitleId", TitleId}, {"PlayerId", PlayerId}, {"CreateAccount", CreateAccount}};
}
json LinkCustomIDRequest::ToJson() const {
    return {{"CustomId", CustomId}, {"ForceLink", ForceLink}};
}
json GetAccountInfoRequest::ToJson() const {
    // A default json is null; starting from an object makes a request without an id send {}.
    json j = json::object();
    if (!PlayFabId.empty()) j["PlayFabId"] = PlayFabId;
    return j;
}
json UpdateUserTitleDisplayNameRequest::ToJson() const {
    return {{"DisplayName", DisplayName}};
}
json GetUserDataRequest::ToJson() const {
    json j = json::object();
    if (!PlayFabId.empty()) j["PlayFabId"] = PlayFabId;
    // The Keys member hides the helper function of the same name, hence the qualified call. An
    // unset list is left out, while a set but empty one is sent as [].
    if (Keys) j["Keys"] = client::Keys(*Keys);
    return j;
}
json GetUserReadOnlyDataRequest::ToJson() const {
    // Shares the body of GetUserDataRequest. The braces fill its members by position, so PlayFabId
    // and Keys must stay in that order there.
    return GetUserDataRequest{PlayFabId, Keys}.ToJson();
}
json UpdateUserDataRequest::ToJson() const {
    json data = json::object();
    // A nullopt value is written as JSON null, while an empty text stays "": {a: "1", b: nullopt}
    // becomes {"a": "1", "b": null}.
    for (const auto& [key, value] : Data) data[key] = value ? json(*value) : json(nullptr);
    json j{{"Data", data}};
    if (!KeysToRemove.empty()) j["KeysToRemove"] = Keys(KeysToRemove);
    if (!Permission.empty()) j["Permission"] = Permission;
    return j;
}
json UpdatePlayerStatisticsRequest::ToJson() const {
    // Starts as an array so that no statistics still sends []. Each update becomes one object with
    // its name and value.
    json list = json::array();
    for (const auto& s : Statistics)
        list.push_back({{"StatisticName", s.StatisticName}, {"Value", s.Value}});
    return {{"Statistics", list}};
}
json GetLeaderboardRequest::ToJson() const {
    json j{{"StatisticName", StatisticName},
           {"StartPosition", StartPosition},
           {"MaxResultsCount", MaxResultsCount}};
    // Left out when unset; a version of 0 is still sent, because the test is on presence and not
    // on the value.
    if (Version) j["Version"] = *Version;
    return j;
}
json GetLeaderboardAroundPlayerRequest::ToJson() const {
    json j{{"StatisticName", StatisticName}, {"MaxResultsCount", MaxResultsCount}};
    // StartPosition has no place in this call; the list is placed by the player, and an empty id
    // is left out.
    if (!PlayFabId.empty()) j["PlayFabId"] = PlayFabId;
    if (Version) j["Version"] = *Version;
    return j;
}
json GetFriendLeaderboardRequest::ToJson() const {
    return {{"StatisticName", StatisticName},
            {"StartPosition", StartPosition},
            {"MaxResultsCount", MaxResultsCount}};
}
json GetTitleDataRequest::ToJson() const {
    json j = json::object();
    if (Keys) j["Keys"] = client::Keys(*Keys);
    return j;
}
json GetTitleNewsRequest::ToJson() const {
    return {{"Count", Count}};
}
json RedeemCouponRequest::ToJson() const {
    return {{"CouponCode", CouponCode}};
}
json ExecuteCloudScriptRequest::ToJson() const {
    json j{{"FunctionName", FunctionName}};
    // Only null is left out; false, 0 or an empty object still goes out as the parameter.
    if (!FunctionParameter.is_null()) j["FunctionParameter"] = FunctionParameter;
    return j;
}
json GetContentDownloadUrlRequest::ToJson() const {
    return {{"Key", Key}};
}
json WriteTitleEventRequest::ToJson() const {
    json j{{"EventName", EventName}};
    if (!Body.is_null()) j["Body"] = Body;
    return j;
}
json AddFriendRequest::ToJson() const {
    json j = json::object();
    // Each name is written when it is not empty. Nothing here enforces that exactly one is given,
    // so that is up to the caller.
    if (!FriendPlayFabId.empty()) j["FriendPlayFabId"] = FriendPlayFabId;
    if (!FriendTitleDisplayName.empty()) j["FriendTitleDisplayName"] = FriendTitleDisplayName;
    return j;
}
json RemoveFriendRequest::ToJson() const {
    return {{"FriendPlayFabId", FriendPlayFabId}};
}
json SetFriendTagsRequest::ToJson() const {
    // Tags is written even when empty, as [].
    return {{"FriendPlayFabId", FriendPlayFabId}, {"Tags", Keys(Tags)}};
}

// ---- Results ---------------------------------------------------------------------------------

void LoginResult::Read(Reader& r) {
    r.Req("SessionTicket", SessionTicket);
    r.Req("PlayFabId", PlayFabId);
    r.Req("NewlyCreated", NewlyCreated);
    // Opt has no overload for an optional date, so the presence test keeps LastLoginTime unset
    // when the member is absent or null. A malformed date still sets it to the default, but the
    // reader has failed by then.
    if (r.Has("LastLoginTime")) {
        DateTime t{};
        r.Opt("LastLoginTime", t);
        LastLoginTime = t;
    }
    // Req accepts an empty text as present, so a login without a usable ticket is refused here.
    if (r.ok() && SessionTicket.empty()) r.Fail("SessionTicket", "empty");
}

void GetAccountInfoResult::Read(Reader& r) {
    const json* info = r.Object("AccountInfo");
    // If the member had the wrong type, Object has already recorded "not an object" and this
    // second Fail changes nothing.
    if (!info) return r.Fail("AccountInfo", "missing");
    Reader a(*info);
    a.Req("PlayFabId", AccountInfo.PlayFabId);
    a.Opt("Created", AccountInfo.Created);
    if (const json* title = a.Object("TitleInfo")) {
        Reader t(*title);
        t.Opt("DisplayName", AccountInfo.TitleInfo.DisplayName);
        t.Opt("Created", AccountInfo.TitleInfo.Created);
        t.Opt("FirstLogin", AccountInfo.TitleInfo.FirstLogin);
        t.Opt("LastLogin", AccountInfo.TitleInfo.LastLogin);
        t.Opt("isBanned", AccountInfo.TitleInfo.isBanned);
        a.Take(t, "TitleInfo");
    }
    // The nested CustomIdInfo object is flattened into the single CustomId field.
    if (const json* custom = a.Object("CustomIdInfo")) {
        Reader c(*custom);
        c.Opt("CustomId", AccountInfo.CustomId);
        a.Take(c, "CustomIdInfo");
    }
    // Must come after both inner Take calls, or problems in TitleInfo and CustomIdInfo would not
    // reach r.
    r.Take(a, "AccountInfo");
}

void UpdateUserTitleDisplayNameResult::Read(Reader& r) {
    r.Opt("DisplayName", DisplayName);
}

void GetUserDataResult::Read(Reader& r) {
    if (const json* data = r.Object("Data")) {
        for (auto it = data->begin(); it != data->end(); ++it) {
            // A null entry fails here, as the rule that null means absent holds for members looked
            // up by name, not for values walked directly.
            Reader e(*it);
            UserDataRecord rec;
            e.Opt("Value", rec.Value);
            e.Opt("LastUpdated", rec.LastUpdated);
            e.Opt("Permission", rec.Permission);
            // Names the entry by its key, as in "Data.best: Value: not a text".
            r.Take(e, "Data." + it.key());
            Data.emplace(it.key(), std::move(rec));
        }
    }
    r.Opt("DataVersion", DataVersion);
}

void UpdateUserDataResult::Read(Reader& r) {
    r.Opt("DataVersion", DataVersion);
}

void GetLeaderboardResult::Read(Reader& r) {
    if (const json* rows = r.Array("Leaderboard")) {
        // Sized up front so that rows are filled in place. An empty array gives a set but empty
        // Leaderboard, unlike an absent one, which stays unset.
        std::vector<PlayerLeaderboardEntry> list(rows->size());
        for (size_t i = 0; i < rows->size(); ++i) ReadEntry((*rows)[i], list[i], r, i);
        Leaderboard = std::move(list);
    }
    r.Opt("Version", Version);
}

void GetTitleDataResult::Read(Reader& r) {
    r.Opt("Data", Data);
}

void GetTitleNewsResult::Read(Reader& r) {
    if (const json* items = r.Array("News")) {
        std::vector<NewsItem> list;
        for (size_t i = 0; i < items->size(); ++i) {
            Reader n((*items)[i]);
            NewsItem item;
            n.Opt("NewsId", item.NewsId);
            // The one required member of a news item; the texts may be missing and stay empty.
            n.Req("Timestamp", item.Timestamp);
            n.Opt("Title", item.Title);
            n.Opt("Body", item.Body);
            r.Take(n, fmt::format("News[{}]", i));
            list.push_back(std::move(item));
        }
        News = std::move(list);
    }
}

void GetTimeResult::Read(Reader& r) {
    r.Req("Time", Time);
}

void RedeemCouponResult::Read(Reader& r) {
    if (const json* items = r.Array("GrantedItems")) {
        for (size_t i = 0; i < items->size(); ++i) {
            Reader n((*items)[i]);
            ItemInstance item;
            n.Opt("ItemId", item.ItemId);
            n.Opt("ItemInstanceId", item.ItemInstanceId);
            r.Take(n, fmt::format("GrantedItems[{}]", i));
            // Appends to the member directly instead of replacing it, so the record should start
            // out empty.
            GrantedItems.push_back(std::move(item));
        }
    }
}

void ExecuteCloudScriptResult::Read(Reader& r) {
    r.Opt("FunctionName", FunctionName);
    r.Opt("Revision", Revision);
    r.Opt("FunctionResult", FunctionResult);
    // An error raised by the script is data, not a reading failure: ReadResult still returns true,
    // so callers must look at Error themselves.
    if (const json* error = r.Object("Error")) {
        Reader e(*error);
        ScriptExecutionError err;
        e.Opt("Error", err.Error);
        e.Opt("Message", err.Message);
        r.Take(e, "Error");
        Error = std::move(err);
    }
}

void GetContentDownloadUrlResult::Read(Reader& r) {
    r.Req("URL", URL);
}

void WriteEventResponse::Read(Reader& r) {
    r.Opt("EventId", EventId);
}

void GetFriendsListResult::Read(Reader& r) {
    if (const json* items = r.Array("Friends")) {
        std::vector<FriendInfo> list;
        for (size_t i = 0; i < items->size(); ++i) {
            Reader f((*items)[i]);
            FriendInfo info;
            f.Req("FriendPlayFabId", info.FriendPlayFabId);
            // Stays unset when absent or null, which keeps it distinct from an empty name.
            f.Opt("TitleDisplayName", info.TitleDisplayName);
            f.Opt("Tags", info.Tags);
            r.Take(f, fmt::format("Friends[{}]", i));
            list.push_back(std::move(info));
        }
        Friends = std::move(list);
    }
}

void AddFriendResult::Read(Reader& r) {
    r.Req("Created", Created);
}

// ---- Envelope --------------------------------------------------------------------------------

Envelope ReadEnvelope(int http_status, const std::string& body, int retry_after_header) {
    Envelope env;
    // Status 0 means that no answer came; the body then carries the reason, if there is one, and
    // becomes the message.
    if (http_status == 0) {
        env.error = PlayFabError::Make(ErrorCode::ServiceUnavailable,
                                       body.empty() ? "no answer from the service" : body);
        return env;
    }
    // Without exceptions, a malformed or empty body yields a discarded value, which is tested
    // below.
    const json j = json::parse(body, nullptr, /*allow_exceptions=*/false);
    // Replaces the whole error, so fields already filled from a half-read answer do not linger.
    auto unreadable = [&](std::string why) {
        env.error = PlayFabError::Make(
            ErrorCode::UnreadableAnswer,
            fmt::format("unreadable answer (HTTP {}): {}", http_status, why), http_status);
        return env;
    };
    if (j.is_discarded() || !j.is_object()) {
        // A proxy's error page or a dead gateway: the service is not there.
        if (http_status >= 500) {
            // An HTML page with status 502 ends here as ServiceUnavailable, while the same page
            // with 404 or 200 is an UnreadableAnswer.
            env.error = PlayFabError::Make(ErrorCode::ServiceUnavailable,
                                           fmt::format("HTTP {}", http_status), http_status);
            return env;
        }
        return unreadable("not a JSON object");
    }
    Reader r(j);
    // Only 200 is a success; any other status, 204 included, is read as an error.
    if (http_status == 200) {
        const json* data = r.Object("data");
        if (!r.ok()) return unreadable(r.why());
        env.ok = true;
        // Missing or null data becomes {}, so that a result without required members can still be
        // read.
        env.data = data ? *data : json::object();
        return env;
    }
    PlayFabError& e = env.error;
    e.HttpCode = http_status;
    r.Opt("status", e.HttpStatus);
    r.Opt("errorCode", e.Error);
    r.Opt("error", e.ErrorName);
    r.Opt("errorMessage", e.ErrorMessage);
    r.Opt("retryAfterSeconds", e.RetryAfterSeconds);
    if (const json* details = r.Object("errorDetails")) {
        for (auto it = details->begin(); it != details->end(); ++it) {
            std::vector<std::string> why;
            // Details are read leniently: a value that is not an array gives an empty list, and
            // elements that are not texts are skipped without failing the answer.
            if (it->is_array())
                for (const auto& w : *it)
                    if (w.is_string()) why.push_back(w.get<std::string>());
            e.ErrorDetails.emplace(it.key(), std::move(why));
        }
    }
    if (!r.ok()) return unreadable(r.why());
    // An error answer must not carry the Success code, so a missing or zero code becomes
    // ServiceUnavailable. This has to precede the next line, which derives the name from it.
    if (e.Error == 0) e.Error = static_cast<int>(ErrorCode::ServiceUnavailable);
    if (e.ErrorName.empty()) e.ErrorName = ErrorCodeName(e.Error);
    // The body's delay wins over the header: 30 in the body and 5 in the header gives 30, and
    // without one in the body it gives 5.
    if (e.RetryAfterSeconds == 0) e.RetryAfterSeconds = retry_after_header;
    return env;
}

}  // namespace backend::client
