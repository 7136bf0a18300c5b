// Logins, linked identities, account info and display names.
#include <algorithm>

#include "server/core/service_impl.h"
#include "server/core/util.h"
#include "wire/limits.h"
#include "wire/text.h"

namespace dorvik::server {

// The common path of the three logins. `field` is the request member holding the identity and
// `kind` the namespace it is stored under, so the same text under two kinds is two identities.
// Checks come first, then the store records the login, then the ticket cache follows the store.
json ServiceImpl::Login(const Params& p, const char* field, const char* kind) {
    std::string title = p.String("TitleId");
    if (title != title_id_)
        throw Failure{Error::InvalidTitleId, "This server does not host that title"};
    std::string ident = p.NonEmpty(field, wire::kMaxIdentity);
    bool create = p.Bool("CreateAccount", false);
    // Read before the login is recorded: a request we cannot answer whole changes nothing.
    const json* info = p.Get("InfoRequestParameters");
    const InfoRequest ask = info ? ReadInfoRequest(*info) : InfoRequest{};
    int64_t now = NowMs();
    // The plain ticket goes out only in the answer; the store and the cache are given its hash.
    std::string ticket = Hex(RandomBytes(16));
    std::string hash = Sha256(ticket);
    // The new id is only a candidate, made even when the identity already has a player. From here
    // on r.player_id is the one to use.
    LoginResult r = store_->LoginWith(kind, ident, create, NewPlayerId(), hash,
                                      now + wire::kTicketLifetimeMs, now);
    if (r.kind == LoginResult::Kind::NotFound) throw AccountNotFound();
    // Tickets the store dropped in this login must leave the cache too, or it would go on holding
    // sessions the store has ended. The new ticket is cached with the same expiry the store was
    // given.
    ForgetTickets(r.dropped_tickets);
    CacheTicket(hash, {r.player_id, now + wire::kTicketLifetimeMs});
    json data = {{"SessionTicket", ticket},
                 {"PlayFabId", r.player_id},
                 {"NewlyCreated", r.newly_created},
                 // A first login's last login is this one.
                 {"LastLoginTime", IsoTime(r.previous_login ? r.previous_login : now)},
                 {"EntityToken", EntityToken(ticket, r.player_id, now + wire::kTicketLifetimeMs)}};
    // Target and caller are the same player here, so the payload includes private rows and the
    // login identities.
    if (info) data["InfoResultPayload"] = InfoResultPayload(ask, r.player_id, r.player_id);
    return data;
}

json ServiceImpl::LoginWithCustomID(const Params& p, const std::string&) {
    // The same kind that LinkCustomID writes, so a custom id linked there can log in here.
    return Login(p, "CustomId", "custom");
}
json ServiceImpl::LoginWithAndroidDeviceID(const Params& p, const std::string&) {
    return Login(p, "AndroidDeviceId", "android");
}
json ServiceImpl::LoginWithGameCenter(const Params& p, const std::string&) {
    return Login(p, "PlayerId", "gamecenter");
}

json ServiceImpl::LinkCustomID(const Params& p, const std::string& player) {
    std::string ident = p.NonEmpty("CustomId", wire::kMaxIdentity);
    // Without ForceLink in the request the flag is false. ClaimedByOther is the one result
    // reported as a failure; the others answer with an empty object.
    if (store_->LinkIdentity(player, "custom", ident, p.Bool("ForceLink", false)) ==
        LinkResult::ClaimedByOther)
        throw Failure{Error::LinkedIdentifierAlreadyClaimed,
                      "That custom id belongs to another player"};
    return json::object();
}

// Builds the account record as `caller` may see it. An empty name or a zero login time leaves its
// member out, so a client never reads a zero as a date in 1970.
json ServiceImpl::AccountInfo(const AccountRow& account, const std::string& caller) {
    json title_info = {{"Created", IsoTime(account.created)},
                       {"isBanned", Title()->banned.count(account.id) > 0}};
    if (!account.display_name.empty()) title_info["DisplayName"] = account.display_name;
    if (account.first_login) title_info["FirstLogin"] = IsoTime(account.first_login);
    if (account.last_login) title_info["LastLogin"] = IsoTime(account.last_login);
    json info = {{"PlayFabId", account.id},
                 {"Created", IsoTime(account.created)},
                 {"TitleInfo", title_info}};
    // A login identity is as good as a password: only its owner ever sees it.
    if (account.id == caller) {
        auto ids = store_->Identities(account.id);
        // The keys are the kinds the logins pass to the store. count() is asked first because
        // indexing a missing kind would yield an empty identity.
        if (ids.count("custom")) info["CustomIdInfo"] = {{"CustomId", ids["custom"]}};
        if (ids.count("android")) info["AndroidDeviceInfo"] = {{"AndroidDeviceId", ids["android"]}};
        if (ids.count("gamecenter")) info["GameCenterInfo"] = {{"GameCenterId", ids["gamecenter"]}};
    }
    return info;
}

// The player named by id, display name, user name or e-mail (the first given), else the caller.
// Players here have no user names or e-mail addresses, so those find nobody.
json ServiceImpl::GetAccountInfo(const Params& p, const std::string& player) {
    // The empty fallback tells "no id given" from the caller's own id, so that the other ways of
    // naming a player get their turn.
    std::string target = PlayerIdParam(p, "PlayFabId", "");
    if (target.empty()) {
        // An empty string counts as not given: a blank TitleDisplayName with no other member set
        // ends at the caller. A name that matches nobody is an error and does not fall through.
        if (auto name = p.OptString("TitleDisplayName"); name && !name->empty()) {
            target = store_->FindByDisplayName(*name).value_or("");
            if (target.empty()) throw AccountNotFound();
        } else if (auto user = p.OptString("Username"); user && !user->empty()) {
            throw AccountNotFound();
        } else if (auto email = p.OptString("Email"); email && !email->empty()) {
            throw AccountNotFound();
        } else {
            target = player;
        }
    }
    auto account = store_->GetAccount(target);
    if (!account) throw AccountNotFound();
    return {{"AccountInfo", AccountInfo(*account, player)}};
}

// The two ids are always present. The other members need both the constraint that asks for them
// and, for the name and last login, a value to show.
json ServiceImpl::Profile(const AccountRow& account, const ProfileConstraints& c) {
    json profile = {{"PlayerId", account.id}, {"TitleId", title_id_}};
    if (c.display_name && !account.display_name.empty())
        profile["DisplayName"] = account.display_name;
    if (c.created) profile["Created"] = IsoTime(account.created);
    if (c.last_login && account.last_login) profile["LastLogin"] = IsoTime(account.last_login);
    return profile;
}

// An unknown player gives nullopt, leaving the choice of error to the caller.
std::optional<json> ServiceImpl::Profile(const std::string& player, const ProfileConstraints& c) {
    auto account = store_->GetAccount(player);
    if (!account) return std::nullopt;
    return Profile(*account, c);
}

json ServiceImpl::GetPlayerProfile(const Params& p, const std::string& player) {
    std::string target = PlayerIdParam(p, "PlayFabId", player);
    ProfileConstraints c =
        ReadProfileConstraints(p.Get("ProfileConstraints"), "ProfileConstraints");
    if (!c.given) c.display_name = true;  // the name is what a profile is asked for
    auto profile = Profile(target, c);
    if (!profile) throw AccountNotFound();
    return {{"PlayerProfile", *profile}};
}

// Turns the request object into flags and key lists without touching the store, so that callers
// can refuse a malformed request before doing any work.
InfoRequest ServiceImpl::ReadInfoRequest(const json& value) {
    const std::string where = "InfoRequestParameters";
    if (!value.is_object()) throw Invalid(where, "must be an object");
    InfoRequest ask;
    auto names = [&](const json& v, const std::string& key) {
        std::vector<std::string> out;
        // Null reads as an empty list, the same as leaving the member out. For title data an empty
        // list means every key.
        if (v.is_null()) return out;
        if (!v.is_array()) throw Invalid(where + "." + key, "must be an array of strings");
        for (auto& e : v) {
            if (!e.is_string()) throw Invalid(where + "." + key, "must be an array of strings");
            out.push_back(e.get<std::string>());
        }
        return out;
    };
    for (auto it = value.begin(); it != value.end(); ++it) {
        const std::string& key = it.key();
        if (key == "GetUserAccountInfo") {
            ask.account = ShowFlag(value, where, key);
        } else if (key == "GetUserData") {
            ask.user_data = ShowFlag(value, where, key);
        } else if (key == "UserDataKeys") {
            ask.user_data_keys = names(*it, key);
        } else if (key == "GetUserReadOnlyData") {
            ask.read_only_data = ShowFlag(value, where, key);
        } else if (key == "UserReadOnlyDataKeys") {
            ask.read_only_data_keys = names(*it, key);
        } else if (key == "GetPlayerStatistics") {
            ask.statistics = ShowFlag(value, where, key);
        } else if (key == "PlayerStatisticNames") {
            ask.statistic_names = names(*it, key);
        } else if (key == "GetTitleData") {
            ask.title_data = ShowFlag(value, where, key);
        } else if (key == "TitleDataKeys") {
            ask.title_data_keys = names(*it, key);
        } else if (key == "GetPlayerProfile") {
            ask.profile = ShowFlag(value, where, key);
        } else if (key == "ProfileConstraints") {
            ask.profile_constraints = ReadProfileConstraints(&*it, where + "." + key);
        } else if (it->is_boolean() ? it->get<bool>() : !it->is_null()) {
            // Asking for something we keep nothing of is refused; not asking is no request.
            throw Invalid(where + "." + key, "is not supported by this server");
        }
    }
    // Done after the loop, since GetPlayerProfile may be met before ProfileConstraints has been
    // read.
    if (ask.profile && !ask.profile_constraints.given) ask.profile_constraints.display_name = true;
    return ask;
}

// Shared by the logins and GetPlayerCombinedInfo. When target and caller differ, data rows are
// limited to public ones and AccountInfo leaves the identities out. An unknown target is noticed
// here only if the account or profile is asked for.
json ServiceImpl::InfoResultPayload(const InfoRequest& ask, const std::string& target,
                                    const std::string& caller) {
    json payload = json::object();
    if (ask.account || ask.profile) {
        auto account = store_->GetAccount(target);
        if (!account) throw AccountNotFound();
        if (ask.account) payload["AccountInfo"] = AccountInfo(*account, caller);
        if (ask.profile) payload["PlayerProfile"] = Profile(*account, ask.profile_constraints);
    }
    // Both data versions are always sent (clients count on them); they are the one version of
    // the player's data. Asked for neither kind, it comes with the read-only rows, which are few.
    int64_t version = 0;
    if (ask.user_data)
        payload["UserData"] =
            UserDataObject(target, ask.user_data_keys, target != caller, &version);
    // User data asked for alone skips this read, as the version is already set. Asked for both,
    // the second read sets the version again and that value is sent for both kinds.
    if (ask.read_only_data || !ask.user_data) {
        json rows =
            UserDataObject(target, ask.read_only_data_keys, target != caller, &version, true);
        if (ask.read_only_data) payload["UserReadOnlyData"] = std::move(rows);
    }
    payload["UserDataVersion"] = version;
    payload["UserReadOnlyDataVersion"] = version;
    if (ask.statistics) payload["PlayerStatistics"] = StatisticsList(target, ask.statistic_names);
    if (ask.title_data) {
        auto title = CurrentTitle();
        json data = json::object();
        // An empty key list takes the whole title data. A requested key that does not exist is
        // simply absent from the answer.
        for (auto& [k, v] : title->data)
            if (ask.title_data_keys.empty() ||
                std::find(ask.title_data_keys.begin(), ask.title_data_keys.end(), k) !=
                    ask.title_data_keys.end())
                data[k] = v;
        payload["TitleData"] = data;
    }
    return payload;
}

json ServiceImpl::GetPlayerCombinedInfo(const Params& p, const std::string& player) {
    std::string target = PlayerIdParam(p, "PlayFabId", player);
    const json* info = p.Get("InfoRequestParameters");
    if (!info) throw Invalid("InfoRequestParameters", "is required");
    InfoRequest ask = ReadInfoRequest(*info);
    // Checked here because a request for data or statistics alone would not look the account up,
    // and an unknown player would not be reported.
    if (target != player && !store_->GetAccount(target)) throw AccountNotFound();
    return {{"PlayFabId", target}, {"InfoResultPayload", InfoResultPayload(ask, target, player)}};
}

json ServiceImpl::UpdateUserTitleDisplayName(const Params& p, const std::string& player) {
    std::string name = p.String("DisplayName");
    // The limits count characters, not bytes: "Zoë" takes 4 bytes in UTF-8 but has 3 characters,
    // just enough.
    size_t len = wire::Utf8Length(name);
    if (len < wire::kMinDisplayName || len > wire::kMaxDisplayName)
        throw Invalid("DisplayName", "must have 3 to 25 characters");
    if (store_->SetDisplayName(player, name) == NameResult::Taken)
        throw Failure{Error::NameNotAvailable, "That name is taken"};
    // The cache is updated only after the store has accepted the name, so a taken name never gets
    // into it. An id that does not parse skips the cache, and the rename still stands.
    if (auto id = ParsePlayerId(player)) CacheName(*id, name, SteadyMs());
    return {{"DisplayName", name}};
}

}  // namespace dorvik::server
