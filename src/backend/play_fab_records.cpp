/*
 * Converts the friend-request list to and from its JSON text, refusing the whole text when one
 * entry is malformed.
 */
#include "backend/play_fab_records.h"

#include <nlohmann/json.hpp>

std::string PlayfabRequestAddFriendList::ToJson() const {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& f : FriendList)
        list.push_back({{"PlayFabId", f.PlayFabId}, {"DisplayName", f.DisplayName}});
    return nlohmann::ordered_json{{"FriendList", list}}.dump();
}

std::optional<PlayfabRequestAddFriendList> PlayfabRequestAddFriendList::FromJson(
    const std::string& text) {
    // With exceptions off, broken text yields a discarded value, which the object test below turns
    // into nullopt.
    const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return std::nullopt;
    PlayfabRequestAddFriendList out;
    const auto it = j.find("FriendList");
    // A missing or null list is a valid empty one; any other non-array value is refused.
    if (it == j.end() || it->is_null()) return out;
    if (!it->is_array()) return std::nullopt;
    for (const auto& e : *it) {
        if (!e.is_object()) return std::nullopt;
        PlayfabRequestAddFriendInfo info;
        backend::client::Reader r(e);
        r.Opt("PlayFabId", info.PlayFabId);
        r.Opt("DisplayName", info.DisplayName);
        if (!r.ok()) return std::nullopt;
        out.FriendList.push_back(std::move(info));
    }
    return out;
}
