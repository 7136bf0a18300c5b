// Player data: read (another player's public keys only) and written in batches; read-only data
// is read the same way and written by the service alone.
#include <map>

#include "server/core/service_impl.h"
#include "server/core/util.h"
#include "wire/limits.h"
#include "wire/text.h"

namespace dorvik::server {

json ServiceImpl::UserDataObject(const std::string& target, const std::vector<std::string>& keys,
                                 bool public_only, int64_t* version, bool read_only) {
    auto rows = read_only ? store_->GetReadOnlyData(target, keys, public_only, version)
                          : store_->GetUserData(target, keys, public_only, version);
    json data = json::object();
    for (auto& r : rows)
        data[r.key] = {{"Value", r.value},
                       {"LastUpdated", IsoTime(r.updated)},
                       {"Permission", r.permission == Permission::Public ? "Public" : "Private"}};
    return data;
}

// User data and read-only data are read alike: another player's public keys only, and nothing
// but the version when nothing changed since the one the caller holds.
json ServiceImpl::DataAnswer(const Params& p, const std::string& player, bool read_only) {
    std::string target = PlayerIdParam(p, "PlayFabId", player);
    auto keys = p.OptStrings("Keys", 1000).value_or(std::vector<std::string>{});
    const bool only_if_changed = p.Get("IfChangedFromDataVersion") != nullptr;
    const int64_t known = p.Int("IfChangedFromDataVersion", 0, 0, INT64_MAX);
    if (target != player && !store_->GetAccount(target)) throw AccountNotFound();
    int64_t version = 0;
    auto rows = read_only ? store_->GetReadOnlyData(target, keys, target != player, &version)
                          : store_->GetUserData(target, keys, target != player, &version);
    if (only_if_changed && version <= known) rows.clear();
    // Written straight as text (a save of a few KB read at every start costs more as a document
    // tree than as the bytes): the members in the serialiser's order, keys sorted, the last row
    // of a key taking it.
    std::map<std::string_view, const UserDataRow*> by_key;
    for (auto& r : rows) by_key[r.key] = &r;
    std::string text = R"({"Data":{)";
    for (auto& [key, r] : by_key) {
        if (text.back() != '{') text.push_back(',');
        wire::AppendJsonString(text, key);
        text.append(R"(:{"LastUpdated":")").append(IsoTime(r->updated));
        text.append(r->permission == Permission::Public ? R"(","Permission":"Public","Value":)"
                                                        : R"(","Permission":"Private","Value":)");
        wire::AppendJsonString(text, r->value);
        text.push_back('}');
    }
    text.append(R"(},"DataVersion":)").append(std::to_string(version)).push_back('}');
    return text;
}

json ServiceImpl::GetUserData(const Params& p, const std::string& player) {
    return DataAnswer(p, player, false);
}

// What only the service writes (server functions, the operator): a client reads it here and
// cannot change it with UpdateUserData.
json ServiceImpl::GetUserReadOnlyData(const Params& p, const std::string& player) {
    return DataAnswer(p, player, true);
}

json ServiceImpl::UpdateUserData(const Params& p, const std::string& player) {
    UserDataWrite w;
    const json* data = p.Get("Data");
    if (data && !data->is_object()) throw Invalid("Data", "must be an object");
    auto remove = p.OptStrings("KeysToRemove", 1000).value_or(std::vector<std::string>{});
    size_t count = (data ? data->size() : 0) + remove.size();
    if (count > wire::kMaxKeysPerCall)
        throw Failure{Error::TooManyKeys, "At most 10 keys per call"};
    auto check_key = [](const std::string& key, const char* member) {
        if (key.empty()) throw Invalid(member, "has an empty key");
        // A store's text ends at a NUL: such a key would be another key.
        if (key.find('\0') != std::string::npos)
            throw Invalid(member, "has a key with a NUL character");
        if (wire::Utf8Length(key) > wire::kMaxKeyLength)
            throw Failure{Error::KeyLengthExceeded, "A key has at most 128 characters"};
    };
    if (data)
        for (auto& [key, value] : data->items()) {
            check_key(key, "Data");
            if (value.is_null()) {
                w.remove.push_back(key);
            } else if (value.is_string()) {
                if (value.get_ref<const std::string&>().size() > wire::kMaxValueBytes)
                    throw Failure{Error::DataLengthExceeded, "A value has at most 300000 bytes"};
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

}  // namespace dorvik::server
