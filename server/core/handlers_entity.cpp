// Entity calls: the entity token, events written in batches and server functions by their
// newer name. An entity token is the session ticket under another name: it names the same
// player, ends with the same login and expires at the same moment, so the store keeps one secret
// per session and a ticket's rules (hashed at rest, never logged) hold for both.
#include "server/core/service_impl.h"
#include "server/core/util.h"

namespace dorvik::server {
namespace {
constexpr const char* kEntityType = "title_player_account";
constexpr size_t kMaxEventsPerCall = 200;
}  // namespace

json ServiceImpl::EntityToken(const std::string& ticket, const std::string& player,
                              int64_t expires) {
    return {{"EntityToken", ticket},
            {"TokenExpiration", IsoTime(expires)},
            {"Entity", {{"Id", player}, {"Type", kEntityType}}}};
}

// Only the caller's own entity: a token for another player would be a login without its secret.
// The answer itself is written in Dispatch, which has the token and its expiry.
json ServiceImpl::GetEntityToken(const Params& p, const std::string& player) {
    const json* entity = p.Get("Entity");
    if (!entity) return json::object();
    if (!entity->is_object()) throw Invalid("Entity", "must be an object");
    Params e{*entity};
    if (auto id = e.OptString("Id"); id && !id->empty() && *id != player)
        throw Invalid("Entity.Id", "must be the caller's own");
    if (auto type = e.OptString("Type"); type && !type->empty() && *type != kEntityType)
        throw Invalid("Entity.Type", "must be title_player_account");
    return json::object();
}

// Each event is a title event of the caller. All are checked before any is written, so a batch
// with one bad event writes none.
json ServiceImpl::WriteEvents(const Params& p, const std::string& player) {
    const json* events = p.Get("Events");
    if (!events) throw Invalid("Events", "is required");
    if (!events->is_array() || events->empty())
        throw Invalid("Events", "must be a non-empty array");
    if (events->size() > kMaxEventsPerCall)
        throw Invalid("Events",
                      "must have at most " + std::to_string(kMaxEventsPerCall) + " entries");
    std::vector<std::pair<std::string, std::string>> rows;  // name, payload text
    for (size_t i = 0; i < events->size(); ++i) {
        const json& ev = (*events)[i];
        const std::string where = "Events[" + std::to_string(i) + "]";
        if (!ev.is_object()) throw Invalid(where, "must be an object");
        auto name = ev.find("Name");
        if (name == ev.end() || !name->is_string() || name->get_ref<const std::string&>().empty() ||
            name->get_ref<const std::string&>().size() > 64)
            throw Invalid(where + ".Name", "must be a string of 1 to 64 bytes");
        auto payload = ev.find("Payload");
        if (payload != ev.end() && !payload->is_null() && !payload->is_object())
            throw Invalid(where + ".Payload", "must be an object");
        rows.emplace_back(name->get<std::string>(), payload != ev.end() && !payload->is_null()
                                                        ? payload->dump()
                                                        : std::string("{}"));
    }
    json ids = json::array();
    int64_t now = NowMs();
    for (auto& [name, payload] : rows) {
        std::string id = Hex(RandomBytes(16), true);
        store_->WriteEvent(id, player, name, payload, now);
        ids.push_back(id);
    }
    return {{"AssignedEventIds", ids}};
}

json ServiceImpl::ExecuteFunction(const Params& p, const std::string& player) {
    if (p.Get("GeneratePlayStreamEvent") && p.Bool("GeneratePlayStreamEvent", false))
        throw Invalid("GeneratePlayStreamEvent", "is not supported by this server");
    json run = ExecuteCloudScript(p, player);
    json out = {{"FunctionName", run["FunctionName"]},
                {"FunctionResult", run["FunctionResult"]},
                {"FunctionResultTooLarge", false},
                {"ExecutionTimeMilliseconds",
                 static_cast<int64_t>(run["ExecutionTimeSeconds"].get<double>() * 1000.0)}};
    if (run.contains("Error")) out["Error"] = run["Error"];
    return out;
}

}  // namespace dorvik::server
