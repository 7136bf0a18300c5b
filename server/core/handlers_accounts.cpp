// Logins, linked identities, account info and display names.
#include "server/core/service_impl.h"
#include "server/core/util.h"
#include "wire/limits.h"
#include "wire/text.h"

namespace dorvik::server {

json ServiceImpl::Login(const Params& p, const char* field, const char* kind) {
    std::string title = p.String("TitleId");
    if (title != title_id_)
        throw Failure{Error::InvalidTitleId, "This server does not host that title"};
    std::string ident = p.NonEmpty(field, wire::kMaxIdentity);
    bool create = p.Bool("CreateAccount", false);
    int64_t now = NowMs();
    std::string ticket = Hex(RandomBytes(16));
    std::string hash = Sha256(ticket);
    LoginResult r = store_->LoginWith(kind, ident, create, NewPlayerId(), hash,
                                      now + wire::kTicketLifetimeMs, now);
    if (r.kind == LoginResult::Kind::NotFound) throw AccountNotFound();
    ForgetTickets(r.dropped_tickets);
    CacheTicket(hash, {r.player_id, now + wire::kTicketLifetimeMs});
    json data = {
        {"SessionTicket", ticket}, {"PlayFabId", r.player_id}, {"NewlyCreated", r.newly_created}};
    if (r.previous_login) data["LastLoginTime"] = IsoTime(r.previous_login);
    return data;
}

json ServiceImpl::LoginWithCustomID(const Params& p, const std::string&) {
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
    if (store_->LinkIdentity(player, "custom", ident, p.Bool("ForceLink", false)) ==
        LinkResult::ClaimedByOther)
        throw Failure{Error::LinkedIdentifierAlreadyClaimed,
                      "That custom id belongs to another player"};
    return json::object();
}

json ServiceImpl::GetAccountInfo(const Params& p, const std::string& player) {
    std::string target = PlayerIdParam(p, "PlayFabId", player);
    auto account = store_->GetAccount(target);
    if (!account) throw AccountNotFound();
    json title_info = {{"Created", IsoTime(account->created)},
                       {"isBanned", Title()->banned.count(target) > 0}};
    if (!account->display_name.empty()) title_info["DisplayName"] = account->display_name;
    if (account->first_login) title_info["FirstLogin"] = IsoTime(account->first_login);
    if (account->last_login) title_info["LastLogin"] = IsoTime(account->last_login);
    json info = {
        {"PlayFabId", target}, {"Created", IsoTime(account->created)}, {"TitleInfo", title_info}};
    // A login identity is as good as a password: only its owner ever sees it.
    if (target == player) {
        auto ids = store_->Identities(target);
        if (ids.count("custom")) info["CustomIdInfo"] = {{"CustomId", ids["custom"]}};
        if (ids.count("android")) info["AndroidDeviceInfo"] = {{"AndroidDeviceId", ids["android"]}};
        if (ids.count("gamecenter")) info["GameCenterInfo"] = {{"GameCenterId", ids["gamecenter"]}};
    }
    return {{"AccountInfo", info}};
}

json ServiceImpl::UpdateUserTitleDisplayName(const Params& p, const std::string& player) {
    std::string name = p.String("DisplayName");
    size_t len = wire::Utf8Length(name);
    if (len < wire::kMinDisplayName || len > wire::kMaxDisplayName)
        throw Invalid("DisplayName", "must have 3 to 25 characters");
    if (store_->SetDisplayName(player, name) == NameResult::Taken)
        throw Failure{Error::NameNotAvailable, "That name is taken"};
    if (auto id = ParsePlayerId(player)) CacheName(*id, name, SteadyMs());
    return {{"DisplayName", name}};
}

}  // namespace dorvik::server
