// The core's answer to every call of the wire format. A request passes, in order: the call name,
// the content type, throttling by address, the body (size of nesting, JSON, an object), the
// ticket (every call but the logins), throttling by player, then the call's own checks. Any
// failure on the way is one ApiError, answered with the wire format's status and code.
#include "server/core/service.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "server/core/admin_impl.h"
#include "server/core/backends.h"
#include "server/core/functions.h"
#include "server/core/rank_index.h"
#include "server/core/run_check.h"
#include "server/core/store.h"
#include "server/core/throttle.h"
#include "server/core/util.h"

namespace dorvik::server {
namespace {

using nlohmann::json;

constexpr int64_t kTicketLifetimeMs = 24LL * 3600 * 1000;
constexpr int kMaxDepth = 64;
constexpr size_t kMaxIdentity = 256;
constexpr size_t kMaxKeysPerCall = 10;
constexpr size_t kMaxKeyLength = 128;
constexpr size_t kMaxValueBytes = 300000;
constexpr int kMaxPage = 100;
constexpr int64_t kRevisionPollMs = 2000;
constexpr int64_t kNameCacheMs = 30000;
constexpr const char* kDefaultContentBase = "http://127.0.0.1:8080";
constexpr const char* kSubmitRun = "submitRun";  // the server function of verified runs
constexpr const char* kBestRunKey = "BestRun";   // public user data: the best run's record
constexpr size_t kMaxRunRecordBase64 = (65536 + 2) / 3 * 4;

struct ApiError {
    int status;
    int code;
    std::string name;
    std::string message;
    json details = nullptr;
    int retry_after = 0;
};

ApiError Invalid(const std::string& member, const std::string& why) {
    return {400, 1000, "InvalidParams", "Invalid input parameters", json{{member, {why}}}};
}

// A handler answers a JSON object, or, as a JSON string, the text of an object it wrote itself
// (answers that are the same for every caller, and long leaderboard pages).
Response Answer(json data) {
    if (data.is_string()) {
        auto& text = data.get_ref<const std::string&>();
        std::string body;
        body.reserve(text.size() + 40);
        // The members in the order the serialiser would write them.
        body.append(R"({"code":200,"data":)").append(text).append(R"(,"status":"OK"})");
        return {200, std::move(body), 0};
    }
    json body = {{"code", 200}, {"status", "OK"}, {"data", std::move(data)}};
    return {200, body.dump(-1, ' ', false, json::error_handler_t::replace), 0};
}

std::string JsonText(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

Response Answer(const ApiError& e) {
    json body = {{"code", e.status},
                 {"status", StatusName(e.status)},
                 {"error", e.name},
                 {"errorCode", e.code},
                 {"errorMessage", e.message}};
    if (!e.details.is_null()) body["errorDetails"] = e.details;
    if (e.retry_after > 0) body["retryAfterSeconds"] = e.retry_after;
    return {e.status, body.dump(-1, ' ', false, json::error_handler_t::replace), e.retry_after};
}

// Nesting of a JSON text, measured before it is parsed at all.
bool TooDeep(const std::string& text) {
    int depth = 0;
    bool in_string = false, escape = false;
    for (char c : text) {
        if (in_string) {
            if (escape)
                escape = false;
            else if (c == '\\')
                escape = true;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxDepth) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

bool IsJsonContentType(const std::string& type) {
    std::string t;
    for (char c : type) {
        if (c == ';') break;
        if (c != ' ' && c != '\t') t.push_back(static_cast<char>(std::tolower(c)));
    }
    return t == "application/json";
}

// Typed access to the members of a request body; a wrong type is InvalidParams naming it.
struct Params {
    const json& body;

    const json* Get(const char* name) const {
        auto it = body.find(name);
        if (it == body.end() || it->is_null()) return nullptr;
        return &*it;
    }
    std::optional<std::string> OptString(const char* name) const {
        const json* v = Get(name);
        if (!v) return std::nullopt;
        if (!v->is_string()) throw Invalid(name, "must be a string");
        return v->get<std::string>();
    }
    std::string String(const char* name) const {
        auto v = OptString(name);
        if (!v) throw Invalid(name, "is required");
        return *v;
    }
    std::string NonEmpty(const char* name, size_t max_bytes) const {
        auto v = String(name);
        if (v.empty()) throw Invalid(name, "must not be empty");
        if (v.size() > max_bytes)
            throw Invalid(name, "must be at most " + std::to_string(max_bytes) + " bytes");
        return v;
    }
    bool Bool(const char* name, bool fallback) const {
        const json* v = Get(name);
        if (!v) return fallback;
        if (!v->is_boolean()) throw Invalid(name, "must be true or false");
        return v->get<bool>();
    }
    int64_t Int(const char* name, int64_t fallback, int64_t lo, int64_t hi) const {
        const json* v = Get(name);
        if (!v) return fallback;
        if (!v->is_number_integer()) throw Invalid(name, "must be a whole number");
        if (v->is_number_unsigned() && v->get<uint64_t>() > uint64_t(INT64_MAX))
            throw Invalid(name, "is out of range");
        int64_t n = v->get<int64_t>();
        if (n < lo || n > hi)
            throw Invalid(name, "must be from " + std::to_string(lo) + " to " + std::to_string(hi));
        return n;
    }
    std::optional<std::vector<std::string>> OptStrings(const char* name, size_t max_count) const {
        const json* v = Get(name);
        if (!v) return std::nullopt;
        if (!v->is_array()) throw Invalid(name, "must be an array of strings");
        if (v->size() > max_count)
            throw Invalid(name, "must have at most " + std::to_string(max_count) + " entries");
        std::vector<std::string> out;
        for (auto& e : *v) {
            if (!e.is_string()) throw Invalid(name, "must be an array of strings");
            out.push_back(e.get<std::string>());
        }
        return out;
    }
};

std::string PlayerIdParam(const Params& p, const char* name, const std::string& self) {
    auto id = p.OptString(name);
    if (!id || id->empty()) return self;
    if (!ParsePlayerId(*id)) throw Invalid(name, "must be 16 upper-case hex digits");
    return *id;
}

ApiError AccountNotFound() {
    return {400, 1001, "AccountNotFound", "User not found"};
}

// What the title's content says, refreshed when the store's revision moves.
struct TitleState {
    int64_t revision = -1;
    TitleConfig config;
    std::unordered_set<std::string> banned;
    // Title data and the newest news, with their answers written once per revision: every
    // session asks for them and they change only when an operator acts.
    std::map<std::string, std::string> data;
    std::string data_answer;              // GetTitleData without keys
    std::vector<std::string> news_items;  // newest first, each one's JSON text
};

class ServiceImpl final : public Service {
public:
    explicit ServiceImpl(const Options& options)
        : options_(options),
          store_(OpenStore(options.db_url)),
          ranks_(MakeRanks()),
          admin_(
              *store_, [this] { return NowMs(); }, [this] { Invalidate(); }) {
        admin_.SeedIfFresh(options.title_json_path, [this](const std::string& l) { Log(l); });
        title_id_ = !options.title_id.empty()         ? options.title_id
                    : !admin_.StoredTitleId().empty() ? admin_.StoredTitleId()
                                                      : kGameTitleId;
        ranks_->Load(*store_);
        LoadNames();
        RefreshTitle(true);
    }

    Response Handle(const Request& request) override {
        try {
            return Dispatch(request);
        } catch (const ApiError& e) {
            return Answer(e);
        } catch (const StoreError& e) {
            Log("store failure in " + SafeName(request.call) + ": " + e.what());
            return Answer(ApiError{503, 1123, "ServiceUnavailable", "The store is unavailable"});
        } catch (const std::exception& e) {
            Log("failure in " + SafeName(request.call) + ": " + e.what());
            return Answer(ApiError{500, 1123, "ServiceUnavailable", "Internal error"});
        }
    }

    bool Healthy() override { return store_->Ping(); }

    // Ranks: Redis when given (with the store's own ranks, or memory, while it is down), the
    // store's when it is shared, else memory. A shared store also keeps no display names in
    // memory, since another server may rename a player at any moment.
    std::unique_ptr<RankIndex> MakeRanks() {
        auto shared = store_->SharedRanks();
        if (shared) name_cache_ms_ = 0;
        remote_ = shared != nullptr || !options_.redis_url.empty();
        if (!options_.redis_url.empty()) {
            auto make = FindSharedRanks();
            if (!make) throw StoreError("this program has no shared ranks (dorvik-server does)");
            auto made = make(options_.redis_url, shared ? std::move(shared) : MakeMemoryRanks(),
                             [this](const std::string& line) { Log(line); });
            shared_hit_ = std::move(made.hit);
            return std::move(made.ranks);
        }
        return shared ? std::move(shared) : MakeMemoryRanks();
    }
    const std::string& TitleId() const override { return title_id_; }
    Admin& admin() override { return admin_; }
    bool StoreIsRemote() const override { return remote_; }
    void WhenDurable(std::uint64_t mark, std::function<void(bool)> done) override {
        store_->WhenDurable(mark, std::move(done));
    }

private:
    using Handler = json (ServiceImpl::*)(const Params&, const std::string& player);
    struct Call {
        Handler handler;
        bool login;
    };

    static const std::unordered_map<std::string, Call>& Calls() {
        static const std::unordered_map<std::string, Call> calls = {
            {"LoginWithCustomID", {&ServiceImpl::LoginCustom, true}},
            {"LoginWithAndroidDeviceID", {&ServiceImpl::LoginAndroid, true}},
            {"LoginWithGameCenter", {&ServiceImpl::LoginGameCenter, true}},
            {"LinkCustomID", {&ServiceImpl::LinkCustomID, false}},
            {"GetAccountInfo", {&ServiceImpl::GetAccountInfo, false}},
            {"UpdateUserTitleDisplayName", {&ServiceImpl::UpdateDisplayName, false}},
            {"GetUserData", {&ServiceImpl::GetUserData, false}},
            {"UpdateUserData", {&ServiceImpl::UpdateUserData, false}},
            {"UpdatePlayerStatistics", {&ServiceImpl::UpdateStatistics, false}},
            {"GetLeaderboard", {&ServiceImpl::GetLeaderboard, false}},
            {"GetLeaderboardAroundPlayer", {&ServiceImpl::GetLeaderboardAround, false}},
            {"GetFriendLeaderboard", {&ServiceImpl::GetFriendLeaderboard, false}},
            {"GetTitleData", {&ServiceImpl::GetTitleData, false}},
            {"GetTitleNews", {&ServiceImpl::GetTitleNews, false}},
            {"GetTime", {&ServiceImpl::GetTime, false}},
            {"RedeemCoupon", {&ServiceImpl::RedeemCoupon, false}},
            {"ExecuteCloudScript", {&ServiceImpl::ExecuteCloudScript, false}},
            {"GetContentDownloadUrl", {&ServiceImpl::GetContentDownloadUrl, false}},
            {"WriteTitleEvent", {&ServiceImpl::WriteTitleEvent, false}},
            {"GetFriendsList", {&ServiceImpl::GetFriendsList, false}},
            {"AddFriend", {&ServiceImpl::AddFriend, false}},
            {"RemoveFriend", {&ServiceImpl::RemoveFriend, false}},
            {"SetFriendTags", {&ServiceImpl::SetFriendTags, false}},
        };
        return calls;
    }

    // Call names reach the log only when they are ours; anything else could be anything.
    static std::string SafeName(const std::string& call) {
        return Calls().count(call) ? call : std::string("an unknown call");
    }

    Response Dispatch(const Request& request) {
        auto it = Calls().find(request.call);
        if (it == Calls().end()) throw ApiError{404, 1131, "InvalidAPIEndpoint", "No such call"};
        if (!IsJsonContentType(request.content_type))
            throw ApiError{400, 1144, "InvalidContentType",
                           "Content-Type must be application/json"};
        RefreshTitle(false);
        auto title = Title();
        int64_t now = NowMs();
        if (options_.throttle && !request.remote.empty())
            CheckThrottle("a:" + request.remote, title->config.address, now);

        if (TooDeep(request.body)) throw Invalid("body", "is nested deeper than 64 levels");
        json body = json::parse(request.body, nullptr, false);
        if (body.is_discarded()) throw Invalid("body", "is not valid JSON");
        if (!body.is_object()) throw Invalid("body", "must be a JSON object");

        std::string player;
        if (!it->second.login) {
            player = Authenticate(request.ticket, now);
            if (options_.throttle) CheckThrottle("p:" + player, title->config.player, now);
        }
        return Answer((this->*(it->second.handler))(Params{body}, player));
    }

    void CheckThrottle(const std::string& key, const TitleConfig::Limit& limit, int64_t now) {
        int retry = shared_hit_ ? shared_hit_(key, limit.requests, limit.seconds, now)
                                : throttle_.Hit(key, limit.requests, limit.seconds, now);
        if (retry > 0)
            throw ApiError{429,
                           1199,
                           "APIClientRequestRateLimitExceeded",
                           "Too many requests; try again later",
                           nullptr,
                           retry};
    }

    // ---- tickets ----

    std::string Authenticate(const std::string& ticket, int64_t now) {
        if (ticket.empty())
            throw ApiError{401, 1074, "NotAuthenticated", "This call needs a session ticket"};
        std::string hash = Sha256(ticket);
        std::optional<TicketRow> row = CachedTicket(hash);
        if (!row) {
            row = store_->FindTicket(hash);
            if (row) CacheTicket(hash, *row);
        }
        if (!row)
            throw ApiError{401, 1100, "InvalidSessionTicket", "The session ticket is not valid"};
        if (row->expires <= now)
            throw ApiError{401, 1153, "ExpiredAuthToken", "The session ticket has expired"};
        return row->player_id;
    }

    struct TicketShard {
        std::mutex mu;
        std::unordered_map<std::string, TicketRow> rows;
    };
    TicketShard& ShardOf(const std::string& hash) {
        return tickets_[static_cast<unsigned char>(hash[0]) % tickets_.size()];
    }
    std::optional<TicketRow> CachedTicket(const std::string& hash) {
        auto& s = ShardOf(hash);
        std::lock_guard lock(s.mu);
        auto it = s.rows.find(hash);
        if (it == s.rows.end()) return std::nullopt;
        return it->second;
    }
    // Tickets a login ended stop working here at once (a server sharing the store may still
    // take them from its cache until they expire), and hold no memory.
    void ForgetTickets(const std::vector<std::string>& hashes) {
        for (auto& hash : hashes) {
            auto& s = ShardOf(hash);
            std::lock_guard lock(s.mu);
            s.rows.erase(hash);
        }
    }
    void CacheTicket(const std::string& hash, const TicketRow& row) {
        auto& s = ShardOf(hash);
        std::lock_guard lock(s.mu);
        if (s.rows.size() > 65536) s.rows.clear();  // the store still knows them all
        s.rows[hash] = row;
    }

    // ---- logins and accounts ----

    json Login(const Params& p, const char* field, const char* kind) {
        std::string title = p.String("TitleId");
        if (title != title_id_)
            throw ApiError{400, 1004, "InvalidTitleId", "This server does not host that title"};
        std::string ident = p.NonEmpty(field, kMaxIdentity);
        bool create = p.Bool("CreateAccount", false);
        int64_t now = NowMs();
        std::string ticket = Hex(RandomBytes(16));
        std::string hash = Sha256(ticket);
        LoginResult r = store_->LoginWith(kind, ident, create, NewPlayerId(), hash,
                                          now + kTicketLifetimeMs, now);
        if (r.kind == LoginResult::Kind::NotFound) throw AccountNotFound();
        ForgetTickets(r.dropped_tickets);
        CacheTicket(hash, {r.player_id, now + kTicketLifetimeMs});
        json data = {{"SessionTicket", ticket},
                     {"PlayFabId", r.player_id},
                     {"NewlyCreated", r.newly_created}};
        if (r.previous_login) data["LastLoginTime"] = IsoTime(r.previous_login);
        return data;
    }
    json LoginCustom(const Params& p, const std::string&) { return Login(p, "CustomId", "custom"); }
    json LoginAndroid(const Params& p, const std::string&) {
        return Login(p, "AndroidDeviceId", "android");
    }
    json LoginGameCenter(const Params& p, const std::string&) {
        return Login(p, "PlayerId", "gamecenter");
    }

    json LinkCustomID(const Params& p, const std::string& player) {
        std::string ident = p.NonEmpty("CustomId", kMaxIdentity);
        if (store_->LinkIdentity(player, "custom", ident, p.Bool("ForceLink", false)) ==
            LinkResult::ClaimedByOther)
            throw ApiError{400, 1184, "LinkedIdentifierAlreadyClaimed",
                           "That custom id belongs to another player"};
        return json::object();
    }

    json GetAccountInfo(const Params& p, const std::string& player) {
        std::string target = PlayerIdParam(p, "PlayFabId", player);
        auto account = store_->GetAccount(target);
        if (!account) throw AccountNotFound();
        json title_info = {{"Created", IsoTime(account->created)},
                           {"isBanned", Title()->banned.count(target) > 0}};
        if (!account->display_name.empty()) title_info["DisplayName"] = account->display_name;
        if (account->first_login) title_info["FirstLogin"] = IsoTime(account->first_login);
        if (account->last_login) title_info["LastLogin"] = IsoTime(account->last_login);
        json info = {{"PlayFabId", target},
                     {"Created", IsoTime(account->created)},
                     {"TitleInfo", title_info}};
        // A login identity is as good as a password: only its owner ever sees it.
        if (target == player) {
            auto ids = store_->Identities(target);
            if (ids.count("custom")) info["CustomIdInfo"] = {{"CustomId", ids["custom"]}};
            if (ids.count("android"))
                info["AndroidDeviceInfo"] = {{"AndroidDeviceId", ids["android"]}};
            if (ids.count("gamecenter"))
                info["GameCenterInfo"] = {{"GameCenterId", ids["gamecenter"]}};
        }
        return {{"AccountInfo", info}};
    }

    json UpdateDisplayName(const Params& p, const std::string& player) {
        std::string name = p.String("DisplayName");
        size_t len = Utf8Length(name);
        if (len < 3 || len > 25) throw Invalid("DisplayName", "must have 3 to 25 characters");
        if (store_->SetDisplayName(player, name) == NameResult::Taken)
            throw ApiError{400, 1058, "NameNotAvailable", "That name is taken"};
        if (auto id = ParsePlayerId(player)) CacheName(*id, name, SteadyMs());
        return {{"DisplayName", name}};
    }

    // ---- user data ----

    json GetUserData(const Params& p, const std::string& player) {
        std::string target = PlayerIdParam(p, "PlayFabId", player);
        auto keys = p.OptStrings("Keys", 1000).value_or(std::vector<std::string>{});
        if (target != player && !store_->GetAccount(target)) throw AccountNotFound();
        int64_t version = 0;
        auto rows = store_->GetUserData(target, keys, target != player, &version);
        json data = json::object();
        for (auto& r : rows)
            data[r.key] = {
                {"Value", r.value},
                {"LastUpdated", IsoTime(r.updated)},
                {"Permission", r.permission == Permission::Public ? "Public" : "Private"}};
        return {{"Data", data}, {"DataVersion", version}};
    }

    json UpdateUserData(const Params& p, const std::string& player) {
        UserDataWrite w;
        const json* data = p.Get("Data");
        if (data && !data->is_object()) throw Invalid("Data", "must be an object");
        auto remove = p.OptStrings("KeysToRemove", 1000).value_or(std::vector<std::string>{});
        size_t count = (data ? data->size() : 0) + remove.size();
        if (count > kMaxKeysPerCall)
            throw ApiError{400, 1147, "TooManyKeys", "At most 10 keys per call"};
        auto check_key = [](const std::string& key, const char* member) {
            if (key.empty()) throw Invalid(member, "has an empty key");
            // A store's text ends at a NUL: such a key would be another key.
            if (key.find('\0') != std::string::npos)
                throw Invalid(member, "has a key with a NUL character");
            if (Utf8Length(key) > kMaxKeyLength)
                throw ApiError{400, 1145, "KeyLengthExceeded", "A key has at most 128 characters"};
        };
        if (data)
            for (auto& [key, value] : data->items()) {
                check_key(key, "Data");
                if (value.is_null()) {
                    w.remove.push_back(key);
                } else if (value.is_string()) {
                    if (value.get_ref<const std::string&>().size() > kMaxValueBytes)
                        throw ApiError{400, 1146, "DataLengthExceeded",
                                       "A value has at most 300000 bytes"};
                    w.set[key] = value.get<std::string>();
                } else {
                    throw Invalid("Data", "values must be strings or null");
                }
            }
        for (auto& key : remove) {
            check_key(key, "KeysToRemove");
            w.remove.push_back(key);
        }
        auto perm = p.OptString("Permission").value_or("Private");
        if (perm == "Public")
            w.permission = Permission::Public;
        else if (perm != "Private")
            throw Invalid("Permission", "must be Private or Public");
        return {{"DataVersion", store_->UpdateUserData(player, w, NowMs())}};
    }

    // ---- statistics and leaderboards ----

    json UpdateStatistics(const Params& p, const std::string& player) {
        const json* list = p.Get("Statistics");
        if (!list) throw Invalid("Statistics", "is required");
        if (!list->is_array()) throw Invalid("Statistics", "must be an array");
        if (list->size() > 25) throw Invalid("Statistics", "must have at most 25 entries");
        auto title = Title();
        std::vector<StatUpdate> updates;
        for (size_t i = 0; i < list->size(); ++i) {
            std::string where = "Statistics[" + std::to_string(i) + "]";
            auto& s = (*list)[i];
            if (!s.is_object()) throw Invalid(where, "must be an object");
            Params sp{s};
            std::string name;
            int64_t value = 0;
            try {
                name = sp.NonEmpty("StatisticName", kMaxKeyLength);
                // Every statistic is a board kept in memory and loaded at each start: a player
                // makes none the title does not have.
                if (!title->config.aggregations.count(name))
                    throw Invalid("StatisticName", "is not a statistic of this title");
                // A verified board holds only runs the service flew again.
                if (title->config.IsVerified(name))
                    throw Invalid("StatisticName",
                                  "is a verified statistic: send the run's record through "
                                  "ExecuteCloudScript submitRun");
                if (!sp.Get("Value")) throw Invalid("Value", "is required");
                value = sp.Int("Value", 0, INT32_MIN, INT32_MAX);
            } catch (ApiError& e) {
                e.details =
                    json{{where + "." + e.details.begin().key(), e.details.begin().value()}};
                throw;
            }
            updates.push_back(
                {name, static_cast<int32_t>(value), title->config.AggregationOf(name)});
        }
        // The ban list keeps a banned player off the boards whatever the client does.
        if (title->banned.count(player))
            throw ApiError{400, 1002, "AccountBanned", "The account is banned"};
        auto id = ParsePlayerId(player);
        for (auto& r : store_->UpdateStatistics(player, updates, NowMs()))
            if (r.changed && id) ranks_->Set(r.name, *id, r.value, r.seq);
        return json::object();
    }

    // A leaderboard answer written straight as text: a page of 100 rows built as JSON objects
    // cost more than everything else the call does. Members in the serialiser's order.
    std::string Rows(const std::vector<RankEntry>& entries, size_t first_position) {
        std::vector<std::string> ids, missing;
        std::vector<std::optional<std::string>> names(entries.size());
        int64_t now = SteadyMs();
        ids.reserve(entries.size());
        for (size_t i = 0; i < entries.size(); ++i)
            ids.push_back(FormatPlayerId(entries[i].player));
        CachedNames(entries, now, &names);
        for (size_t i = 0; i < entries.size(); ++i)
            if (!names[i]) missing.push_back(ids[i]);
        if (!missing.empty()) {
            auto found = store_->DisplayNames(missing);
            for (size_t i = 0; i < entries.size(); ++i) {
                if (names[i]) continue;
                auto it = found.find(ids[i]);
                names[i] = it == found.end() ? std::string() : it->second;
                CacheName(entries[i].player, *names[i], now);
            }
        }
        std::string text = R"({"Leaderboard":[)";
        text.reserve(entries.size() * 96 + 32);
        char number[24];
        for (size_t i = 0; i < entries.size(); ++i) {
            if (i) text.push_back(',');
            text.push_back('{');
            if (!names[i]->empty())
                text.append(R"("DisplayName":)").append(JsonText(*names[i])).push_back(',');
            text.append(R"("PlayFabId":")").append(ids[i]).append(R"(","Position":)");
            auto end = std::to_chars(number, number + sizeof number, first_position + i).ptr;
            text.append(number, end).append(R"(,"StatValue":)");
            end = std::to_chars(number, number + sizeof number, entries[i].value).ptr;
            text.append(number, end).push_back('}');
        }
        text += R"(],"Version":0})";
        return text;
    }

    // Display names of leaderboard rows. For a store no other server writes, every name is
    // held from the start (a page of players from anywhere on a board of millions then costs no
    // look-up, and a rename here shows at once); otherwise names are kept a little while, or
    // not at all on a shared store, where another server may rename a player at any moment.
    struct NameShard {
        std::mutex mu;
        std::unordered_map<uint64_t, std::pair<std::string, int64_t>> names;  // name, expiry
    };
    NameShard& NameShardOf(uint64_t player) { return names_[player % names_.size()]; }
    void LoadNames() {
        if (name_cache_ms_ <= 0) return;
        bool listed = store_->ScanDisplayNames([&](const std::string& id, const std::string& name) {
            auto player = ParsePlayerId(id);
            if (!player) return;
            auto& shard = NameShardOf(*player);
            shard.names[*player] = {name, INT64_MAX};
        });
        all_names_ = listed;
    }
    // The names of a page, each shard locked once (a page of 100 would otherwise take 100
    // locks).
    void CachedNames(const std::vector<RankEntry>& entries, int64_t now,
                     std::vector<std::optional<std::string>>* out) {
        std::array<std::vector<size_t>, std::tuple_size_v<decltype(names_)>> by_shard;
        for (size_t i = 0; i < entries.size(); ++i)
            by_shard[entries[i].player % names_.size()].push_back(i);
        for (size_t s = 0; s < names_.size(); ++s) {
            if (by_shard[s].empty()) continue;
            std::lock_guard lock(names_[s].mu);
            for (size_t i : by_shard[s]) (*out)[i] = NameLocked(names_[s], entries[i].player, now);
        }
    }
    std::optional<std::string> NameLocked(NameShard& shard, uint64_t player, int64_t now) {
        auto it = shard.names.find(player);
        if (it == shard.names.end()) {
            if (all_names_) return std::string();  // a player who has not chosen a name
            return std::nullopt;
        }
        if (it->second.second <= now) return std::nullopt;
        return it->second.first;
    }
    void CacheName(uint64_t player, const std::string& name, int64_t now) {
        auto& shard = NameShardOf(player);
        std::lock_guard lock(shard.mu);
        if (name_cache_ms_ <= 0) return;
        if (all_names_) {
            shard.names[player] = {name, INT64_MAX};
            return;
        }
        if (shard.names.size() > 65536) shard.names.clear();
        shard.names[player] = {name, now + name_cache_ms_};
    }

    // Banned players are left off the boards while they are banned (their scores stay stored):
    // the rows below them move up. Their places on a board, in order.
    struct BannedRows {
        std::unordered_set<uint64_t> players;
        std::vector<size_t> ranks;
        bool Has(const RankEntry& e) const { return players.count(e.player) > 0; }
        size_t Above(size_t position) const {  // banned rows before this position
            return static_cast<size_t>(std::lower_bound(ranks.begin(), ranks.end(), position) -
                                       ranks.begin());
        }
    };
    BannedRows Banned(const std::string& statistic) {
        BannedRows out;
        for (const std::string& id : Title()->banned)
            if (auto n = ParsePlayerId(id)) {
                out.players.insert(*n);
                if (auto r = ranks_->Rank(statistic, *n)) out.ranks.push_back(*r);
            }
        std::sort(out.ranks.begin(), out.ranks.end());
        return out;
    }

    json GetLeaderboard(const Params& p, const std::string&) {
        std::string name = p.NonEmpty("StatisticName", kMaxKeyLength);
        int64_t start = p.Int("StartPosition", 0, 0, INT32_MAX);
        int64_t count = p.Int("MaxResultsCount", 10, 0, kMaxPage);
        const BannedRows banned = Banned(name);
        // The board's row that shows at `start` once the banned rows are gone.
        size_t from = static_cast<size_t>(start);
        for (size_t r : banned.ranks) from += r <= from ? 1 : 0;
        auto page = ranks_->Range(name, from, static_cast<size_t>(count) + banned.ranks.size());
        std::erase_if(page, [&](const RankEntry& e) { return banned.Has(e); });
        if (page.size() > static_cast<size_t>(count)) page.resize(static_cast<size_t>(count));
        return Rows(page, static_cast<size_t>(start));
    }

    json GetLeaderboardAround(const Params& p, const std::string& player) {
        std::string name = p.NonEmpty("StatisticName", kMaxKeyLength);
        int64_t count = p.Int("MaxResultsCount", 10, 0, kMaxPage);
        std::string target = PlayerIdParam(p, "PlayFabId", player);
        size_t start = 0;
        std::vector<RankEntry> page;
        if (auto id = ParsePlayerId(target))
            page = ranks_->Around(name, *id, static_cast<size_t>(count), &start);
        const BannedRows banned = Banned(name);
        if (!page.empty()) start -= banned.Above(start);
        std::erase_if(page, [&](const RankEntry& e) { return banned.Has(e); });
        return Rows(page, start);
    }

    json GetFriendLeaderboard(const Params& p, const std::string& player) {
        std::string name = p.NonEmpty("StatisticName", kMaxKeyLength);
        int64_t start = p.Int("StartPosition", 0, 0, INT32_MAX);
        int64_t count = p.Int("MaxResultsCount", 10, 0, kMaxPage);
        std::vector<uint64_t> ids;
        if (auto self = ParsePlayerId(player)) ids.push_back(*self);
        for (auto& f : store_->Friends(player))
            if (auto n = ParsePlayerId(f.friend_id)) ids.push_back(*n);
        auto all = ranks_->Among(name, ids);
        const BannedRows banned = Banned(name);
        std::erase_if(all, [&](const RankEntry& e) { return banned.Has(e); });
        std::vector<RankEntry> page;
        for (size_t i = static_cast<size_t>(start);
             i < all.size() && page.size() < static_cast<size_t>(count); ++i)
            page.push_back(all[i]);
        return Rows(page, static_cast<size_t>(start));
    }

    // ---- title content ----

    json GetTitleData(const Params& p, const std::string&) {
        auto keys = p.OptStrings("Keys", 1000).value_or(std::vector<std::string>{});
        auto title = CurrentTitle();
        if (keys.empty()) return title->data_answer;
        json data = json::object();
        for (auto& k : keys)
            if (auto it = title->data.find(k); it != title->data.end()) data[k] = it->second;
        return {{"Data", data}};
    }

    json GetTitleNews(const Params& p, const std::string&) {
        int64_t count = p.Int("Count", 10, 0, INT32_MAX);
        auto title = CurrentTitle();
        size_t n = static_cast<size_t>(std::min<int64_t>(count, kMaxPage));
        n = std::min(n, title->news_items.size());
        std::string text = R"({"News":[)";
        for (size_t i = 0; i < n; ++i) {
            if (i) text.push_back(',');
            text += title->news_items[i];
        }
        text += "]}";
        return text;
    }

    json GetTime(const Params&, const std::string&) { return {{"Time", IsoTime(NowMs())}}; }

    // Coupon codes are typed by hand: the spaces around one and its letter case do not count.
    // An exact match goes first (two codes may differ in case alone).
    RedeemResult RedeemTypedCoupon(const std::string& typed, const std::string& player,
                                   std::vector<std::string>* items) {
        const auto not_space = [](unsigned char c) { return !std::isspace(c); };
        const auto lower = [](std::string s) {
            for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return s;
        };
        auto first = std::find_if(typed.begin(), typed.end(), not_space);
        auto last = std::find_if(typed.rbegin(), typed.rend(), not_space).base();
        const std::string code = first < last ? std::string(first, last) : std::string();
        if (code.empty()) return RedeemResult::NotFound;
        RedeemResult result = store_->RedeemCoupon(code, player, NowMs(), items);
        if (result != RedeemResult::NotFound) return result;
        for (const CouponRow& c : store_->Coupons())
            if (c.code != code && lower(c.code) == lower(code))
                return store_->RedeemCoupon(c.code, player, NowMs(), items);
        return result;
    }

    json RedeemCoupon(const Params& p, const std::string& player) {
        std::string code = p.NonEmpty("CouponCode", 256);
        std::vector<std::string> items;
        switch (RedeemTypedCoupon(code, player, &items)) {
            case RedeemResult::NotFound:
                throw ApiError{400, 1016, "CouponCodeNotFound", "No such coupon code"};
            case RedeemResult::Already:
                throw ApiError{400, 1226, "CouponAlreadyRedeemed",
                               "This coupon was already redeemed"};
            case RedeemResult::Ok:
                break;
        }
        json granted = json::array();
        for (auto& item : items)
            granted.push_back({{"ItemId", item}, {"ItemInstanceId", Hex(RandomBytes(8), true)}});
        return {{"GrantedItems", granted}};
    }

    // A run's record, flown again before its score counts: posted only when the run ends where
    // the record says; the answer says accepted or why not. The record of a new best is kept
    // as the player's public "BestRun", so others can watch it.
    json SubmitRun(const json* arg, const std::string& player) {
        auto refuse = [](const std::string& reason, const std::string& message) {
            return json{{"Accepted", false}, {"Reason", reason}, {"Message", message}};
        };
        const json* record =
            arg && arg->is_object() && arg->contains("Record") ? &(*arg)["Record"] : nullptr;
        if (!record || !record->is_string())
            return refuse("Damaged", "FunctionParameter.Record must be the run record in base64");
        const std::string& text = record->get_ref<const std::string&>();
        if (text.size() > kMaxRunRecordBase64)
            return refuse("TooLarge", "a run record has at most 65536 bytes");
        const auto bytes = Base64Decode(text);
        if (!bytes) return refuse("Damaged", "FunctionParameter.Record is not base64");
        std::string statistic = "TopScore";
        if (arg->contains("StatisticName")) {
            const json& s = (*arg)["StatisticName"];
            if (!s.is_string()) return refuse("UnknownStatistic", "StatisticName must be a text");
            statistic = s.get<std::string>();
        }
        auto title = Title();
        if (!title->config.aggregations.count(statistic))
            return refuse("UnknownStatistic", "not a statistic of this title");
        if (title->banned.count(player))
            throw ApiError{400, 1002, "AccountBanned", "The account is banned"};
        const RunVerdict v =
            CheckRun(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
        if (!v.accepted) return refuse(v.reason, v.message);
        bool best = false;
        auto id = ParsePlayerId(player);
        for (auto& r : store_->UpdateStatistics(
                 player, {{statistic, v.score, title->config.AggregationOf(statistic)}}, NowMs()))
            if (r.changed) {
                best = true;
                if (id) ranks_->Set(r.name, *id, r.value, r.seq);
            }
        if (best) {
            UserDataWrite w;
            w.set[kBestRunKey] = text;
            w.permission = Permission::Public;
            store_->UpdateUserData(player, w, NowMs());
        }
        return {{"Accepted", true},     {"Score", v.score},           {"Coins", v.coins},
                {"Rescues", v.rescues}, {"StatisticName", statistic}, {"Best", best}};
    }

    json ExecuteCloudScript(const Params& p, const std::string& player) {
        std::string name = p.NonEmpty("FunctionName", 256);
        const json* arg = p.Get("FunctionParameter");
        json out = {{"FunctionName", name}, {"Revision", 1}, {"Logs", json::array()}};
        if (name == kSubmitRun) {
            out["FunctionResult"] = SubmitRun(arg, player);
            return out;
        }
        FunctionContext ctx{player, NowMs(), *store_};
        auto result = RunFunction(name, arg ? *arg : json(), ctx);
        if (result.error) {
            out["FunctionResult"] = nullptr;
            out["Error"] = {{"Error", result.error->first},
                            {"Message", result.error->second},
                            {"StackTrace", ""}};
        } else {
            out["FunctionResult"] = result.value;
        }
        return out;
    }

    json GetContentDownloadUrl(const Params& p, const std::string&) {
        std::string key = p.NonEmpty("Key", 1024);
        std::string base = !options_.content_base_url.empty() ? options_.content_base_url
                           : !Title()->config.content_base_url.empty()
                               ? Title()->config.content_base_url
                               : kDefaultContentBase;
        while (!base.empty() && base.back() == '/') base.pop_back();
        std::string url = base + "/content/";
        for (unsigned char c : key) {
            if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~' || c == '/') {
                url.push_back(static_cast<char>(c));
            } else {
                char buf[4];
                std::snprintf(buf, sizeof buf, "%%%02X", c);
                url += buf;
            }
        }
        return {{"URL", url}};
    }

    json WriteTitleEvent(const Params& p, const std::string& player) {
        std::string name = p.NonEmpty("EventName", 64);
        const json* body = p.Get("Body");
        if (body && !body->is_object()) throw Invalid("Body", "must be an object");
        std::string id = Hex(RandomBytes(16), true);
        store_->WriteEvent(id, player, name, body ? body->dump() : "{}", NowMs());
        return {{"EventId", id}};
    }

    // ---- friends ----

    json GetFriendsList(const Params&, const std::string& player) {
        json friends = json::array();
        for (auto& f : store_->Friends(player)) {
            json row = {{"FriendPlayFabId", f.friend_id}, {"Tags", f.tags}};
            if (!f.display_name.empty()) row["TitleDisplayName"] = f.display_name;
            friends.push_back(row);
        }
        return {{"Friends", friends}};
    }

    json AddFriend(const Params& p, const std::string& player) {
        auto by_id = p.OptString("FriendPlayFabId");
        auto by_name = p.OptString("FriendTitleDisplayName");
        std::string friend_id;
        if (by_id && !by_id->empty()) {
            if (!ParsePlayerId(*by_id))
                throw Invalid("FriendPlayFabId", "must be 16 upper-case hex digits");
            if (!store_->GetAccount(*by_id)) throw AccountNotFound();
            friend_id = *by_id;
        } else if (by_name && !by_name->empty()) {
            auto found = store_->FindByDisplayName(*by_name);
            if (!found) throw AccountNotFound();
            friend_id = *found;
        } else {
            throw Invalid("FriendPlayFabId",
                          "FriendPlayFabId or FriendTitleDisplayName is required");
        }
        if (friend_id == player) throw Invalid("FriendPlayFabId", "cannot be the player itself");
        if (store_->AddFriend(player, friend_id, NowMs()) == FriendResult::Already)
            throw ApiError{400, 1183, "UsersAlreadyFriends", "Already friends"};
        return {{"Created", true}};
    }

    std::string FriendParam(const Params& p) {
        std::string id = p.String("FriendPlayFabId");
        if (!ParsePlayerId(id))
            throw Invalid("FriendPlayFabId", "must be 16 upper-case hex digits");
        return id;
    }

    json RemoveFriend(const Params& p, const std::string& player) {
        if (store_->RemoveFriend(player, FriendParam(p)) == FriendResult::NotFriend)
            throw ApiError{400, 1272, "UserNotFriend", "Not a friend"};
        return json::object();
    }

    json SetFriendTags(const Params& p, const std::string& player) {
        std::string id = FriendParam(p);
        auto tags = p.OptStrings("Tags", 100);
        if (!tags) throw Invalid("Tags", "is required");
        for (auto& t : *tags)
            if (t.size() > 128) throw Invalid("Tags", "a tag has at most 128 bytes");
        if (store_->SetFriendTags(player, id, *tags) == FriendResult::NotFriend)
            throw ApiError{400, 1272, "UserNotFriend", "Not a friend"};
        return json::object();
    }

    // ---- title state, clock, log ----

    std::shared_ptr<const TitleState> Title() {
        std::lock_guard lock(title_mu_);
        return title_;
    }

    void Invalidate() { force_refresh_ = true; }

    void RefreshTitle(bool force) {
        int64_t now = SteadyMs();
        if (!force && !force_refresh_ && now - last_poll_.load() < kRevisionPollMs) return;
        std::lock_guard refresh(refresh_mu_);
        if (!force && !force_refresh_ && now - last_poll_.load() < kRevisionPollMs) return;
        last_poll_ = now;
        force_refresh_ = false;
        int64_t revision = store_->Revision();
        if (!force && title_ && title_->revision == revision) return;
        LoadTitle(revision);
    }

    // Under refresh_mu_.
    void LoadTitle(int64_t revision) {
        auto state = std::make_shared<TitleState>();
        state->revision = revision;
        state->config = admin_.Config();
        state->data = store_->TitleData({});
        state->data_answer = JsonText(json{{"Data", state->data}});
        for (auto& n : store_->News(kMaxPage))
            state->news_items.push_back(JsonText({{"NewsId", std::to_string(n.id)},
                                                  {"Timestamp", IsoTime(n.timestamp)},
                                                  {"Title", n.title},
                                                  {"Body", n.body}}));
        if (auto bans = state->data.find("BanList"); bans != state->data.end()) {
            if (auto ids = ReadBanList(bans->second))
                state->banned.insert(ids->begin(), ids->end());
            else
                Log("the BanList title data cannot be read; no player is treated as banned");
        }
        std::lock_guard lock(title_mu_);
        title_ = std::move(state);
    }

    // The title state as the store has it now: one look at the revision, and a reload only when
    // it moved, so an operator's change shows at once as it did when these calls read the store.
    std::shared_ptr<const TitleState> CurrentTitle() {
        auto title = Title();
        if (title->revision == store_->Revision()) return title;
        {
            std::lock_guard refresh(refresh_mu_);
            Reload();
        }
        return Title();
    }

    void Reload() {
        int64_t revision = store_->Revision();
        auto current = Title();
        if (current && current->revision == revision) return;
        LoadTitle(revision);
    }

    int64_t NowMs() const {
        auto t = options_.now ? options_.now() : std::chrono::system_clock::now();
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    }
    static int64_t SteadyMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void Log(const std::string& line) {
        if (options_.log)
            options_.log(line);
        else
            std::cerr << "backend: " << line << "\n";
    }

    Options options_;
    int64_t name_cache_ms_ = kNameCacheMs;
    bool all_names_ = false;  // names_ holds every display name (see LoadNames)
    bool remote_ = false;
    RemoteRanks::Hit shared_hit_;  // throttling counters shared with other servers, if any
    std::unique_ptr<Store> store_;
    std::unique_ptr<RankIndex> ranks_;
    AdminImpl admin_;
    std::string title_id_;

    std::array<TicketShard, 16> tickets_;
    std::array<NameShard, 16> names_;
    Throttle throttle_;

    std::mutex title_mu_, refresh_mu_;
    std::shared_ptr<const TitleState> title_;
    std::atomic<int64_t> last_poll_{0};
    std::atomic<bool> force_refresh_{false};
};

}  // namespace

std::unique_ptr<Service> Service::Open(const Options& options) {
    return std::make_unique<ServiceImpl>(options);
}

}  // namespace dorvik::server
