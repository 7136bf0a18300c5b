/*
 * Turns the game's requests into typed service calls and their answers into broadcast events. One
 * client is shared by the whole program, while login state, account and calls in progress belong
 * to the wrapper instance. Nearly every request is dropped while signed out, so a login has to
 * succeed first; it sets the session ticket before listeners hear of it. Scores and runs are
 * stored before they are sent and leave the store once the service has accepted or finally refused
 * them, so a login or a recovered connection can send the rest again.
 */
#include "backend/play_fab_base.h"

#include <fmt/format.h>

#include "backend/client/client.h"
#include "backend/leaderboards.h"
#include "backend/play_fab_pending.h"
#include "backend/unique_id.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/trace.h"

namespace bc = backend::client;
using E = PlayFabBase::RESPONSE_EVENT;

namespace {

constexpr const char* kPlayFabIdKey = "PlayFabId";
constexpr const char* kCustomIdKey = "CustomID";
constexpr const char* kGooglePlayIdKey = "GooglePlayId";
constexpr const char* kPermissionPublic = "Public";
// Counted in characters by TextLength, not in bytes.
constexpr size_t kMinDisplayName = 3, kMaxDisplayName = 25;
constexpr const char* kSubmitRun = "submitRun";  // the server function of verified runs
// The boards that take only checked runs (the title marks them "verified").
constexpr const char* kTopScore = "TopScore";
constexpr const char* kDailyScore = "DailyScore";

// The client sits in a function's static, so it is made at first use and does not depend on the
// order in which files are initialised. It outlives each single PlayFabBase.
std::shared_ptr<bc::Client>& SharedClient() {
    static std::shared_ptr<bc::Client> client;
    return client;
}

}  // namespace

// Counts UTF-8 characters by skipping continuation bytes, which have the form 10xxxxxx. "é" is the
// two bytes C3 A9; only C3 counts, so the length is 1.
size_t TextLength(const std::string& text) {
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Cuts before the first byte of the character that would be one too many, so no character is
// split. For "aéb" and 2, 'a' and C3 raise n to 2, A9 is skipped, and 'b' finds n == 2: the result
// is the three bytes of "aé". A shorter text comes back whole.
std::string TextPrefix(const std::string& text, size_t characters) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && n++ == characters)
            return text.substr(0, i);
    }
    return text;
}

const char* ServerName(PlayFabBase::SERVER server) {
    switch (server) {
        case PlayFabBase::SERVER::ALPHA:
            return "ALPHA";
        case PlayFabBase::SERVER::BETA:
            return "BETA";
        case PlayFabBase::SERVER::REAL:
            return "REAL";
    }
    // Reached only by a value outside the enum, which is treated like REAL.
    return "REAL";
}

PlayFabBase::~PlayFabBase() {
    // A second wrapper that Awake turned away may be destroyed too, and it must not clear the
    // pointer to the live one.
    if (instance == this) instance = nullptr;
    RecordCloud::Leave(this);
}

// Puts the environment in front, such as "REAL_score", which keeps the keys of different servers
// apart. Before a wrapper exists the environment counts as REAL, so a key built that early can
// differ from one built later under another server.
std::string PlayFabBase::GetKey(const std::string& key) {
    const SERVER server = instance ? instance->server : SERVER::REAL;
    return fmt::format("{0}_{1}", ServerName(server), key);
}

// Replaces the client for the whole program. Pointers handed out earlier by GetClient do not keep
// the old one alive.
void PlayFabBase::SetClient(std::shared_ptr<bc::Client> client) {
    SharedClient() = std::move(client);
}

// Does not return null: without a client it makes one whose calls all fail at once, so callers
// need no check. The shared pointer here stays the owner.
bc::Client* PlayFabBase::GetClient() {
    auto& client = SharedClient();
    if (!client) client = std::make_shared<bc::Client>(bc::MakeNoneTransport());
    return client.get();
}

// Separates "nobody answered" from "the service said no". Status 0 is a transport without an
// answer, 500 and above a failing server or gateway. Callers keep scores and runs for later in the
// first case and may drop them in the second.
bool PlayFabBase::IsUnreachable(const bc::PlayFabError& error) {
    return error.HttpCode == 0 || error.HttpCode >= 500 ||
           error.Code() == bc::ErrorCode::ServiceUnavailable;
}

// Notices when the service comes back: a failure sets the flag, and the next answer that gets
// through while signed in sends what was kept. Signed out, the flag stays set, and ResponseLogin
// clears it and sends the kept items itself.
void PlayFabBase::NoteAnswer(bool reached) {
    if (!reached) {
        unreachable_seen = true;
        return;
    }
    if (!unreachable_seen || !is_login) return;
    // Cleared before sending, so the answers to these very calls do not start another round.
    unreachable_seen = false;
    SendPendingScores();
}

// Signing in sets only the flag here; the ticket comes from ResponseLogin. Signing out looks at
// the shared client directly, as GetClient would create one just to clear its ticket.
void PlayFabBase::SetIsLogin(bool login) {
    is_login = login;
    // Signing out (the record's reset) also forgets the session.
    if (!login && SharedClient()) SharedClient()->SetTicket("");
}

// ---- Identities --------------------------------------------------------------------------

std::string PlayFabBase::PlayFabId() {
    return engine::Prefs::GetString(kPlayFabIdKey, "");
}

void PlayFabBase::SetPlayFabId(const std::string& id) {
    engine::Prefs::SetString(kPlayFabIdKey, id);
}

// A stored id wins over the device's own. The device id is not written to the preferences here, so
// it is asked for again each time until SetCustomId stores one.
std::string PlayFabBase::CustomId() {
    if (engine::Prefs::HasKey(kCustomIdKey)) return engine::Prefs::GetString(kCustomIdKey);
    return UniqueID::GetDeviceID();
}

void PlayFabBase::SetCustomId(const std::string& id) {
    engine::Prefs::SetString(kCustomIdKey, id);
}

// Asks the platform's game service first and remembers its answer. When the service is not set or
// gives no id, the last remembered one is used, so the same account can still be reached.
std::string PlayFabBase::GooglePlayId() {
    const std::string signed_in = GameServicePlayerId ? GameServicePlayerId() : std::string();
    if (!signed_in.empty()) {
        engine::Prefs::SetString(kGooglePlayIdKey, signed_in);
        return signed_in;
    }
    return engine::Prefs::GetString(kGooglePlayIdKey, "");
}

// Uses the same lookup and the same stored key as Google Play; only the login call differs between
// the platforms.
std::string PlayFabBase::GameCenterId() {
    return GooglePlayId();
}

bool PlayFabBase::IsPlatformLogin() {
    if (engine::Application::IsIOS()) return !GameCenterId().empty();
    if (engine::Application::IsAndroid()) return !GooglePlayId().empty();
    // Platforms other than iOS and Android have no game service to sign in to, so nothing is
    // reported as lacking.
    return true;
}

// ---- Creation and environment ------------------------------------------------------------

void PlayFabBase::Awake() {
    // The first wrapper wins. A later one returns here without Init, so its server and link are
    // never chosen.
    if (instance) return;
    instance = this;
    RecordCloud::SetCurrent(this);
    // Only a root object is marked to outlast a scene change; a child goes with its parent.
    if (gameObject() && gameObject()->parent() == nullptr)
        engine::GameObject::DontDestroyOnLoad(gameObject());
    Init();
}

// Only asks for the cloud data. The local record rides along, marked "user_save", and reaches the
// listeners of GetUserData together with the answer; the upload is not made here.
void PlayFabBase::FetchThenUpload(const std::string& key, const std::string& data) {
    RequestGetUserData(PlayFabUserData("user_save", key, data));
}

void PlayFabBase::Upload(const std::string& key, const std::string& data) {
    RequestUpdateUserData(PlayFabUserData("", key, data));
}

void PlayFabBase::UploadStatistic(const std::string& name, int32_t value) {
    RequestUpdatePlayerStatistics(PlayFabPlayerStatistics("", name, value));
}

// The clearing request has to come first, because RequestClearUserData does nothing once is_login
// is false.
void PlayFabBase::EraseAndSignOut(const std::string& key) {
    RequestClearUserData(PlayFabUserData("", key, ""));
    SetIsLogin(false);
}

// Picks the first link whose server matches, or leaves currentLink empty if none does. isInit is
// set before linkList is looked at, so the list has to be there at the first call.
void PlayFabBase::Init() {
    if (isInit) return;
    isInit = true;
    if (!linkList) return;
    server = SERVER::REAL;
    currentLink.reset();
    for (const auto& link : *linkList) {
        if (link.server == server) {
            currentLink = link;
            break;
        }
    }
}

void PlayFabBase::OnError(const bc::PlayFabError&) {}

// ---- Login -------------------------------------------------------------------------------

void PlayFabBase::Login() {
    // Already signed in, the event comes at once, so a caller can wait for the same event in both
    // cases and should add its listener before calling.
    if (is_login) {
        EventManager::Broadcast(E::Login);
        return;
    }
    // On ALPHA, and on the others when the platform gives no id, the login falls through to the
    // custom id below.
    if (server != SERVER::ALPHA) {
        if (engine::Application::IsIOS()) {
            const std::string id = GameCenterId();
            if (!id.empty()) return RequestLoginWithGameCenter(id, true);
        } else if (engine::Application::IsAndroid()) {
            const std::string id = GooglePlayId();
            if (!id.empty()) return RequestLoginWithAndroidDeviceID(id, true);
        }
    }
    RequestLoginWithCustom(CustomId(), true);
}

void PlayFabBase::RetryLogin() {
    // Login itself does not look at login_in_flight, so this check is what keeps a repeated retry
    // from starting a second login beside a running one.
    if (is_login || login_in_flight) return;
    engine::LogInfo("{}signing in again", LOG_PREFIX);
    Login();
}

// Unlike Login without an argument, this says nothing when the player is already signed in.
void PlayFabBase::Login(const std::string& custom_id) {
    if (!is_login) RequestLoginWithCustom(custom_id, true);
}

// The argument is not used: this is the ordinary login, skipped when signed in.
void PlayFabBase::LoginOffline(const std::string&) {
    if (!is_login) Login();
}

void PlayFabBase::RequestLoginWithCustom(const std::string& CustomId, bool CreateAccount) {
    // With an empty id nothing is sent and no login event follows.
    if (CustomId.empty()) return;
    bc::LoginWithCustomIDRequest r{TitleId(), CustomId, CreateAccount};
    // Set before Send, because an answer that arrives within Send clears it again; set afterwards,
    // it would stay true and block RetryLogin.
    login_in_flight = true;
    Send<bc::LoginWithCustomIDRequest, bc::LoginResult>(
        r, [this](const bc::LoginResult& res) { ResponseLogin(res); },
        [this](const bc::PlayFabError& e) { ResponseLoginError(e); });
}

// Login passes the Google Play id as the device id here, so the account follows the player's
// sign-in and not the single device.
void PlayFabBase::RequestLoginWithAndroidDeviceID(const std::string& AndroidDeviceId,
                                                  bool CreateAccount) {
    if (AndroidDeviceId.empty()) return;
    bc::LoginWithAndroidDeviceIDRequest r{TitleId(), AndroidDeviceId, "Android",
                                          engine::Application::PlatformName(), CreateAccount};
    login_in_flight = true;
    Send<bc::LoginWithAndroidDeviceIDRequest, bc::LoginResult>(
        r, [this](const bc::LoginResult& res) { ResponseLogin(res); },
        [this](const bc::PlayFabError& e) { ResponseLoginError(e); });
}

void PlayFabBase::RequestLoginWithGameCenter(const std::string& PlayerId, bool CreateAccount) {
    // Outside iOS the call is dropped without an event, even with an id.
    if (PlayerId.empty() || !engine::Application::IsIOS()) return;
    bc::LoginWithGameCenterRequest r{TitleId(), PlayerId, CreateAccount};
    login_in_flight = true;
    Send<bc::LoginWithGameCenterRequest, bc::LoginResult>(
        r, [this](const bc::LoginResult& res) { ResponseLogin(res); },
        [this](const bc::PlayFabError& e) { ResponseLoginError(e); });
}

// State and ticket are set before the broadcast, since listeners send their own requests from it
// and those are dropped without is_login. The kept scores and runs go last, after the listeners'
// requests.
void PlayFabBase::ResponseLogin(const bc::LoginResult& result) {
    is_login = true;
    login_in_flight = false;
    // SendPendingScores runs below anyway; a flag left set would make the next good answer send
    // everything a second time.
    unreachable_seen = false;
    GetClient()->SetTicket(result.SessionTicket);
    SetPlayFabId(result.PlayFabId);
    engine::Prefs::Save();
    engine::Trace::Emit("login", {{"ok", true}, {"id", result.PlayFabId}});
    engine::LogInfo("{}signed in as {}{}", LOG_PREFIX, result.PlayFabId,
                    result.NewlyCreated ? " (new account)" : "");
    EventManager::Broadcast(E::Login);
    RequestGetAccountInfo();
    SendPendingScores();
}

void PlayFabBase::ResponseLoginError(const bc::PlayFabError& error) {
    is_login = false;
    login_in_flight = false;
    engine::Trace::Emit("login", {{"ok", false}, {"id", ""}});
    engine::LogInfo("{}login failed: {}", LOG_PREFIX, error.ErrorName);
    // The same event as after a success, so a listener has to ask IsLogin which of the two it was.
    EventManager::Broadcast(E::Login);
}

void PlayFabBase::RequestLinkCustomID(const std::string& CustomId) {
    if (!is_login || CustomId.empty()) return;
    Send<bc::LinkCustomIDRequest, bc::LinkCustomIDResult>(
        bc::LinkCustomIDRequest{CustomId, false}, [](const bc::LinkCustomIDResult&) {}, Ignore());
}

void PlayFabBase::RequestGetAccountInfo() {
    if (!is_login) return;
    Send<bc::GetAccountInfoRequest, bc::GetAccountInfoResult>(
        bc::GetAccountInfoRequest{},
        [this](const bc::GetAccountInfoResult& r) { ResponseGetAccountInfo(r); }, Ignore());
}

void PlayFabBase::ResponseGetAccountInfo(const bc::GetAccountInfoResult& result) {
    accountInfo = result.AccountInfo;
    // An account without a name gives an empty display_name, which lets
    // RequestUpdateUserTitleDisplayName accept any name of valid length.
    display_name = result.AccountInfo.TitleInfo.DisplayName.value_or("");
    EventManager::Broadcast(E::GetAccountInfo);
}

// A name that is unchanged or shorter than 3 characters is dropped without an event. One longer
// than 25 is cut to 25 and sent, which is why the parameter is taken by value.
void PlayFabBase::RequestUpdateUserTitleDisplayName(std::string DisplayName) {
    if (!is_login || DisplayName == display_name || DisplayName.empty() ||
        TextLength(DisplayName) < kMinDisplayName)
        return;
    if (TextLength(DisplayName) > kMaxDisplayName)
        DisplayName = TextPrefix(DisplayName, kMaxDisplayName);
    Send<bc::UpdateUserTitleDisplayNameRequest, bc::UpdateUserTitleDisplayNameResult>(
        bc::UpdateUserTitleDisplayNameRequest{DisplayName},
        [this, DisplayName](const bc::UpdateUserTitleDisplayNameResult& r) {
            // The service's spelling wins if it sends one; otherwise the name as sent is taken.
            display_name = r.DisplayName.empty() ? DisplayName : r.DisplayName;
            EventManager::Broadcast(E::UpdateDisplayNameSuccess);
        },
        [this](const bc::PlayFabError& e) {
            // Set before the broadcast, so a listener can tell a missing connection from a refused
            // name.
            last_fail_unreachable = IsUnreachable(e);
            EventManager::Broadcast(E::UpdateDisplayNameFail);
        });
}

// ---- User data -----------------------------------------------------------------------------

namespace {
PlayFabUserDataResult ToResult(const bc::GetUserDataResult& r, std::optional<PlayFabUserData> cd) {
    return PlayFabUserDataResult{r.Data, r.DataVersion, std::move(cd)};
}
}  // namespace

// The request itself goes out empty: `data` is not sent but returned with the answer, so a
// listener sees from its tag and key what the fetch was for.
void PlayFabBase::RequestGetUserData(PlayFabUserData data) {
    if (!is_login) return;
    Send<bc::GetUserDataRequest, bc::GetUserDataResult>(
        bc::GetUserDataRequest{},
        [data](const bc::GetUserDataResult& r) {
            EventManager::Broadcast(E::GetUserData, ToResult(r, data));
        },
        Ignore());
}

void PlayFabBase::RequestUpdateUserData(PlayFabUserData data) {
    // Empty data is refused here, so a lost or unbuilt record cannot wipe the cloud copy by
    // mistake; wiping goes through RequestClearUserData.
    if (!is_login || data.key.empty() || data.data.empty()) return;
    bc::UpdateUserDataRequest r;
    r.Data[data.key] = data.data;
    // Public data can be read by other accounts, which RequestGetUserDataForID needs to show
    // another player's record.
    r.Permission = kPermissionPublic;
    Send<bc::UpdateUserDataRequest, bc::UpdateUserDataResult>(
        r,
        [data](const bc::UpdateUserDataResult&) {
            EventManager::Broadcast(E::UpdateUserData, data);
        },
        Ignore());
}

void PlayFabBase::RequestClearUserData(PlayFabUserData data) {
    if (!is_login || data.key.empty()) return;
    bc::UpdateUserDataRequest r;
    // The key is overwritten with an empty text. Listeners get the same UpdateUserData event as
    // after an upload, so they have to look at the data to tell them apart.
    r.Data[data.key] = std::string();
    r.Permission = kPermissionPublic;
    Send<bc::UpdateUserDataRequest, bc::UpdateUserDataResult>(
        r,
        [data](const bc::UpdateUserDataResult&) {
            EventManager::Broadcast(E::UpdateUserData, data);
        },
        Ignore());
}

// Asks for one key of another player. The id is broadcast with the result, so answers for several
// players can be told apart whatever order they come in. A failure brings no event.
void PlayFabBase::RequestGetUserDataForID(const std::string& playfab_id, const std::string& key) {
    if (!is_login) return;
    bc::GetUserDataRequest r;
    r.PlayFabId = playfab_id;
    r.Keys = std::vector<std::string>{key};
    Send<bc::GetUserDataRequest, bc::GetUserDataResult>(
        r,
        [playfab_id](const bc::GetUserDataResult& res) {
            EventManager::Broadcast<std::string, PlayFabUserDataResult>(
                E::GetUserDataForID, playfab_id, ToResult(res, std::nullopt));
        },
        Ignore());
}

void PlayFabBase::RequestGetUserReadOnlyDataForID(const std::string& playfab_id,
                                                  const std::string& key) {
    // Unlike RequestGetUserDataForID, each way of failing is announced, being signed out included,
    // so a screen waiting for this player is not left without an answer.
    if (!is_login) {
        EventManager::Broadcast<std::string>(E::GetUserReadOnlyDataFail, playfab_id);
        return;
    }
    bc::GetUserReadOnlyDataRequest r;
    r.PlayFabId = playfab_id;
    r.Keys = std::vector<std::string>{key};
    Send<bc::GetUserReadOnlyDataRequest, bc::GetUserDataResult>(
        r,
        [playfab_id](const bc::GetUserDataResult& res) {
            EventManager::Broadcast<std::string, PlayFabUserDataResult>(
                E::GetUserReadOnlyDataForID, playfab_id, ToResult(res, std::nullopt));
        },
        [this, playfab_id](const bc::PlayFabError& e) {
            last_fail_unreachable = IsUnreachable(e);
            OnError(e);
            EventManager::Broadcast<std::string>(E::GetUserReadOnlyDataFail, playfab_id);
        });
}

// ---- Statistics and leaderboards -----------------------------------------------------------

bool PlayFabBase::IsVerifiedStatistic(const std::string& statistic) {
    return statistic == kTopScore || statistic == kDailyScore;
}

// The store decides what is sent again: Keep adds the score, Confirmed or Drop takes it out, and
// whatever is left waits for SendPendingScores. Signed out, the score is therefore only kept.
void PlayFabBase::RequestUpdatePlayerStatistics(PlayFabPlayerStatistics data) {
    if (IsVerifiedStatistic(data.key)) {
        // Such a board takes a run, not a number (SubmitRun); one kept by an older version
        // would only be refused.
        engine::LogInfo("{}{} {} not sent: that board takes only checked runs", LOG_PREFIX,
                        data.key, data.score);
        PlayFabPending::Drop(data.key, data.score);
        return;
    }
    // Kept first: signed out, unreached or closed before the answer, it goes at a later login.
    PlayFabPending::Keep(data.key, data.score);
    if (!is_login) return;
    bc::UpdatePlayerStatisticsRequest r;
    r.Statistics.push_back({data.key, data.score});
    // In the error handler a 400 drops the kept score, while 0, 401, 429 and 503 leave it for the
    // next round.
    Send<bc::UpdatePlayerStatisticsRequest, bc::UpdatePlayerStatisticsResult>(
        r,
        [data](const bc::UpdatePlayerStatisticsResult&) {
            // Confirmed before the broadcast, so the store is up to date when a listener reacts to
            // the event.
            PlayFabPending::Confirmed(data.key, data.score);
            EventManager::Broadcast(E::UpdatePlayerStatistics, data);
        },
        [this, data](const bc::PlayFabError& e) {
            // A lost session (401) or throttling passes; anything else would be refused again.
            if (!IsUnreachable(e) && e.HttpCode != 401 && e.HttpCode != 429)
                PlayFabPending::Drop(data.key, data.score);
            OnError(e);
        });
}

void PlayFabBase::SendPendingScores() {
    if (!is_login) return;
    for (const auto& [statistic, value] : PlayFabPending::Scores()) {
        engine::LogInfo("{}sending {} {} kept from before", LOG_PREFIX, statistic, value);
        // Goes the normal way, so a kept number for a checked board is dropped there instead of
        // being sent.
        RequestUpdatePlayerStatistics(PlayFabPlayerStatistics("", statistic, value));
    }
    for (const auto& run : PendingRuns::Waiting()) {
        // A run whose answer is still awaited is skipped, so the log and the trace do not report a
        // resend that SendRun would refuse.
        if (runs_in_flight.count(run.name)) continue;
        engine::LogInfo("{}sending run {} kept from before", LOG_PREFIX, run.name);
        engine::Trace::Emit("run_resent", {{"day", run.day}});
        SendRun(run.name, run.record, run.day);
    }
}

// What is sent is the run as Keep returned it, because its name links the call to the stored copy
// that PendingRuns::Answered removes later.
void PlayFabBase::SubmitRun(const std::string& record_base64, const std::string& day) {
    // Kept first: signed out, unreached or closed before the answer, it goes at a later login.
    const PendingRuns::Run run = PendingRuns::Keep(record_base64, day);
    SendRun(run.name, run.record, run.day);
}

void PlayFabBase::SendRun(const std::string& name, const std::string& record,
                          const std::string& day) {
    // The login check has to come before the insert below: a run marked as in flight without being
    // sent would never be erased, and each later try would be turned away.
    if (!is_login) return;
    // insert reports false if the name is already there, which stops a second call for the same
    // run. A run without a name is sent but cannot be guarded in this way.
    if (!name.empty() && !runs_in_flight.insert(name).second) return;  // sent once
    nlohmann::json param{{"Record", record}};
    // Day is left out altogether when empty, so the server function sees a missing field and not
    // an empty text.
    if (!day.empty()) param["Day"] = day;
    Send<bc::ExecuteCloudScriptRequest, bc::ExecuteCloudScriptResult>(
        bc::ExecuteCloudScriptRequest{kSubmitRun, std::move(param)},
        [this, name](const bc::ExecuteCloudScriptResult& r) {
            // Answered, accepted or not: a refused run would be refused again.
            runs_in_flight.erase(name);
            PendingRuns::Answered(name);
            // An error inside the server function arrives here as a successful call, so it needs
            // its own test. Its name and message then stand in for the verdict.
            if (r.Error) {
                RunAnswered(nullptr, r.Error->Error, r.Error->Message);
            } else {
                RunAnswered(r.FunctionResult, "", "");
            }
            // Listeners of CloudScript get the result too, like that of any other server function.
            ResponseCloudScript(r);
        },
        [this, name](const bc::PlayFabError& e) {
            // Erased on failure as well; otherwise a run that stays stored could not be sent again
            // by this wrapper.
            runs_in_flight.erase(name);
            // A lost session (401) or throttling passes, as does no answer; the run stays.
            if (!IsUnreachable(e) && e.HttpCode != 401 && e.HttpCode != 429) {
                PendingRuns::Answered(name);
                RunAnswered(nullptr, e.ErrorName, e.ErrorMessage);
            }
            OnError(e);
        });
}

// Takes either a verdict from the server function or a reason for a failed call, with the other
// one null or empty. Only a verdict object with Accepted true and no reason counts as taken;
// everything else is logged and traced as refused.
void PlayFabBase::RunAnswered(const nlohmann::json& verdict, std::string reason,
                              std::string message) {
    if (reason.empty() && verdict.is_object() && verdict.value("Accepted", false) == true) {
        engine::LogInfo("{}run checked and taken: {}", LOG_PREFIX, verdict.dump());
        return;
    }
    // A refusal of {"Accepted": false, "Reason": "TooShort"} gives the reason TooShort. The types
    // are checked first, since get throws on a value that is not a string, and a field that does
    // not fit is passed over.
    if (reason.empty() && verdict.is_object()) {
        if (verdict.contains("Reason") && verdict["Reason"].is_string())
            reason = verdict["Reason"].get<std::string>();
        if (verdict.contains("Message") && verdict["Message"].is_string())
            message = verdict["Message"].get<std::string>();
    }
    // The service's words, cut to a line: they go to the log, the trace and the screen.
    reason = reason.empty() ? std::string("Refused") : TextPrefix(reason, 64);
    engine::LogWarning("{}run refused by the service ({}): {}", LOG_PREFIX, reason,
                       TextPrefix(message, 300));
    // Carries the shortened reason of at most 64 characters, or "Refused" when none was given.
    engine::Trace::Emit("run_refused", {{"reason", reason}});
}

void PlayFabBase::RequestGetLeaderboard(const std::string& StatisticName, int StartPosition,
                                        int MaxResultsCount) {
    if (!is_login) return;
    // "DailyScore@120" asks for version 120 of DailyScore, yet the answer is handled under the
    // full name, so the boards of different days do not mix.
    const leaderboards::Board board = leaderboards::ParseBoard(StatisticName);
    Send<bc::GetLeaderboardRequest, bc::GetLeaderboardResult>(
        bc::GetLeaderboardRequest{board.statistic, StartPosition, MaxResultsCount, board.version},
        [this, StatisticName](const bc::GetLeaderboardResult& r) {
            ResponseGetLeaderboard(r, StatisticName);
        },
        LeaderboardFailed(StatisticName));
}

void PlayFabBase::RequestGetLeaderboardAroundPlayer(const std::string& StatisticName,
                                                    int MaxResultsCount) {
    if (!is_login) return;
    // Split in the same way as in RequestGetLeaderboard, so one board name works for both
    // requests.
    const leaderboards::Board board = leaderboards::ParseBoard(StatisticName);
    Send<bc::GetLeaderboardAroundPlayerRequest, bc::GetLeaderboardResult>(
        bc::GetLeaderboardAroundPlayerRequest{board.statistic, MaxResultsCount, "", board.version},
        [this, StatisticName](const bc::GetLeaderboardResult& r) {
            ResponseGetLeaderboardAroundPlayer(r, StatisticName);
        },
        LeaderboardFailed(StatisticName));
}

// The name is sent as it stands, without splitting off a version, so "Statistic@Version" does not
// work here as it does for the other two.
void PlayFabBase::RequestGetFriendLeaderboard(const std::string& StatisticName, int StartPosition,
                                              int MaxResultsCount) {
    if (!is_login) return;
    Send<bc::GetFriendLeaderboardRequest, bc::GetLeaderboardResult>(
        bc::GetFriendLeaderboardRequest{StatisticName, StartPosition, MaxResultsCount},
        [this, StatisticName](const bc::GetLeaderboardResult& r) {
            ResponseGetFriendLeaderboard(r, StatisticName);
        },
        Ignore());
}

// The event carries neither the rows nor the board's name, so a listener has to get both from
// elsewhere.
void PlayFabBase::ResponseGetLeaderboard(const bc::GetLeaderboardResult&, const std::string&) {
    EventManager::Broadcast(E::GetLeaderBoard);
}
void PlayFabBase::ResponseGetLeaderboardAroundPlayer(const bc::GetLeaderboardResult&,
                                                     const std::string&) {
    EventManager::Broadcast(E::GetLeaderBoardAround);
}
void PlayFabBase::ResponseGetFriendLeaderboard(const bc::GetLeaderboardResult&,
                                               const std::string&) {
    EventManager::Broadcast(E::GetFriendLeaderBoard);
}

// ---- Title content, coupons, friends, time, server functions -------------------------------

void PlayFabBase::RequestGetTitleNews(int Count) {
    if (!is_login) return;
    Send<bc::GetTitleNewsRequest, bc::GetTitleNewsResult>(
        bc::GetTitleNewsRequest{Count},
        [this](const bc::GetTitleNewsResult& r) { ResponseGetTitleNews(r); }, Ignore());
}

void PlayFabBase::RequestGetTitleData(std::optional<std::vector<std::string>> Keys) {
    if (!is_login) return;
    Send<bc::GetTitleDataRequest, bc::GetTitleDataResult>(
        bc::GetTitleDataRequest{std::move(Keys)},
        [this](const bc::GetTitleDataResult& r) { ResponseGetTitleData(r); }, Ignore());
}

// The success event carries the id of the first granted item only, even when the coupon grants
// several.
void PlayFabBase::RequestRedeemCoupon(const std::string& CouponCode) {
    if (!is_login) return;
    Send<bc::RedeemCouponRequest, bc::RedeemCouponResult>(
        bc::RedeemCouponRequest{CouponCode},
        [](const bc::RedeemCouponResult& r) {
            // A coupon that grants nothing says nothing.
            if (!r.GrantedItems.empty())
                EventManager::Broadcast<std::string>(E::RedeemCouponSuccess,
                                                     r.GrantedItems.front().ItemId);
        },
        [this](const bc::PlayFabError& e) {
            // Unreached is one name whatever the gateway said, so the popup can tell it apart.
            last_fail_unreachable = IsUnreachable(e);
            // A 502 is announced as ServiceUnavailable whatever name its body gave, while a
            // refusal by the service keeps its own error name.
            EventManager::Broadcast<std::string>(
                E::RedeemCouponFail,
                last_fail_unreachable
                    ? bc::ErrorCodeName(static_cast<int>(bc::ErrorCode::ServiceUnavailable))
                    : e.ErrorName);
        });
}

void PlayFabBase::RequestGetTime() {
    if (!is_login) return;
    Send<bc::GetTimeRequest, bc::GetTimeResult>(
        bc::GetTimeRequest{}, [this](const bc::GetTimeResult& r) { ResponseGetTime(r); }, Ignore());
}

// A function without parameters gets a JSON null.
void PlayFabBase::RequestCloudScript(const std::string& FunctionName) {
    RequestCloudScript(FunctionName, nullptr);
}

void PlayFabBase::RequestCloudScript(const std::string& FunctionName,
                                     nlohmann::json FunctionParameter) {
    if (!is_login) return;
    Send<bc::ExecuteCloudScriptRequest, bc::ExecuteCloudScriptResult>(
        bc::ExecuteCloudScriptRequest{FunctionName, std::move(FunctionParameter)},
        [this](const bc::ExecuteCloudScriptResult& r) { ResponseCloudScript(r); }, Ignore());
}

void PlayFabBase::RequestGetContentDownloadUrl(const std::string& Key) {
    if (!is_login) return;
    Send<bc::GetContentDownloadUrlRequest, bc::GetContentDownloadUrlResult>(
        bc::GetContentDownloadUrlRequest{Key},
        [this, Key](const bc::GetContentDownloadUrlResult& r) {
            ResponseGetContentDownloadUrl(r, Key);
        },
        Ignore());
}

void PlayFabBase::RequestWriteTitleEvent(const std::string& EventName) {
    if (!is_login) return;
    Send<bc::WriteTitleEventRequest, bc::WriteEventResponse>(
        bc::WriteTitleEventRequest{EventName, nullptr},
        [this](const bc::WriteEventResponse& r) { ResponseWriteTitleEvent(r); }, Ignore());
}

void PlayFabBase::RequestGetFriendsList() {
    if (!is_login) return;
    Send<bc::GetFriendsListRequest, bc::GetFriendsListResult>(
        bc::GetFriendsListRequest{},
        [this](const bc::GetFriendsListResult& r) { ResponseGetFriendsList(r); }, Ignore());
}

// Both outcomes have an event, but the failure event does not say why, and being signed out brings
// none at all.
void PlayFabBase::RequestAddFriend(const std::string& playfabId) {
    if (!is_login) return;
    Send<bc::AddFriendRequest, bc::AddFriendResult>(
        bc::AddFriendRequest{playfabId, ""},
        [](const bc::AddFriendResult&) { EventManager::Broadcast(E::AddFriendSuccess); },
        [](const bc::PlayFabError&) { EventManager::Broadcast(E::AddFriendFail); });
}

void PlayFabBase::RequestAddFriendForDisplayName(const std::string& FriendTitleDisplayName) {
    if (!is_login) return;
    Send<bc::AddFriendRequest, bc::AddFriendResult>(
        bc::AddFriendRequest{"", FriendTitleDisplayName},
        [](const bc::AddFriendResult&) {
            // Success by name carries `true`, while success by id carries no argument, so the two
            // broadcasts differ in the arguments a listener receives.
            EventManager::Broadcast<bool>(E::AddFriendSuccess, true);
        },
        [](const bc::PlayFabError&) { EventManager::Broadcast(E::AddFriendFail); });
}

void PlayFabBase::RequestRemoveFriend(const std::string& playfabId) {
    if (!is_login) return;
    Send<bc::RemoveFriendRequest, bc::RemoveFriendResult>(
        bc::RemoveFriendRequest{playfabId},
        [](const bc::RemoveFriendResult&) { EventManager::Broadcast(E::RemoveFriend); }, Ignore());
}

// Success and failure end in the same event, so it tells a listener only that the call is over,
// not that the tag was set.
void PlayFabBase::RequestSetFriendTags(const std::string& playfabId, const std::string& tag) {
    if (!is_login) return;
    Send<bc::SetFriendTagsRequest, bc::SetFriendTagsResult>(
        bc::SetFriendTagsRequest{playfabId, {tag}},
        [](const bc::SetFriendTagsResult&) { EventManager::Broadcast(E::SetFriendTags); },
        [](const bc::PlayFabError&) { EventManager::Broadcast(E::SetFriendTags); });
}

void PlayFabBase::ResponseGetTitleNews(const bc::GetTitleNewsResult&) {
    EventManager::Broadcast(E::GetTitleNews);
}
void PlayFabBase::ResponseGetTitleData(const bc::GetTitleDataResult&) {
    EventManager::Broadcast(E::GetTitleData);
}
void PlayFabBase::ResponseGetFriendsList(const bc::GetFriendsListResult&) {
    EventManager::Broadcast(E::GetFriendsList);
}
// Both RequestCloudScript and SendRun end here, so a listener has to check the function name
// before it uses the result.
void PlayFabBase::ResponseCloudScript(const bc::ExecuteCloudScriptResult& r) {
    EventManager::Broadcast<std::string, nlohmann::json>(E::CloudScript, r.FunctionName,
                                                         r.FunctionResult);
}
void PlayFabBase::ResponseGetContentDownloadUrl(const bc::GetContentDownloadUrlResult& r,
                                                const std::string& key) {
    EventManager::Broadcast<std::string, std::string>(E::GetContentDownloadUrl, key, r.URL);
}
// Title events are sent without anyone waiting for them, so the answer is dropped.
void PlayFabBase::ResponseWriteTitleEvent(const bc::WriteEventResponse&) {}
void PlayFabBase::ResponseGetTime(const bc::GetTimeResult& r) {
    EventManager::Broadcast<bc::DateTime>(E::GetTime, r.Time);
}
