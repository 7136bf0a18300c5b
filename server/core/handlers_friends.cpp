// Friends: one-way, with tags.
#include "server/core/service_impl.h"
#include "server/core/util.h"

namespace dorvik::server {
namespace {

// Checks only the form of the id, not that an account has it: RemoveFriend and SetFriendTags leave
// the rest to the store, whose NotFriend result becomes UserNotFriend.
std::string FriendParam(const Params& p) {
    std::string id = p.String("FriendPlayFabId");
    if (!ParsePlayerId(id)) throw Invalid("FriendPlayFabId", "must be 16 upper-case hex digits");
    return id;
}

}  // namespace

json ServiceImpl::GetFriendsList(const Params& p, const std::string& player) {
    const ProfileConstraints c =
        ReadProfileConstraints(p.Get("ProfileConstraints"), "ProfileConstraints");
    json friends = json::array();
    for (auto& f : store_->Friends(player)) {
        json row = {{"FriendPlayFabId", f.friend_id}, {"Tags", f.tags}};
        // A friend with an empty display name gets no TitleDisplayName member at all.
        if (!f.display_name.empty()) row["TitleDisplayName"] = f.display_name;
        // Profiles cost one look-up a friend, so they are read only on request; a friend without
        // one keeps a row without Profile.
        if (c.given)
            if (auto profile = Profile(f.friend_id, c)) row["Profile"] = std::move(*profile);
        friends.push_back(row);
    }
    return {{"Friends", friends}};
}

json ServiceImpl::AddFriend(const Params& p, const std::string& player) {
    auto by_id = p.OptString("FriendPlayFabId");
    auto by_name = p.OptString("FriendTitleDisplayName");
    std::string friend_id;
    // The id wins when both are sent, and a malformed or unknown id fails without trying the name.
    // An empty text counts as not sent: id "" with name "Ann" searches for "Ann".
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
        throw Invalid("FriendPlayFabId", "FriendPlayFabId or FriendTitleDisplayName is required");
    }
    // Compared after the name is resolved, so players are also stopped from adding themselves by
    // their own display name.
    if (friend_id == player) throw Invalid("FriendPlayFabId", "cannot be the player itself");
    if (store_->AddFriend(player, friend_id, NowMs()) == FriendResult::Already)
        throw Failure{Error::UsersAlreadyFriends, "Already friends"};
    return {{"Created", true}};
}

json ServiceImpl::RemoveFriend(const Params& p, const std::string& player) {
    if (store_->RemoveFriend(player, FriendParam(p)) == FriendResult::NotFriend)
        throw Failure{Error::UserNotFriend, "Not a friend"};
    return json::object();
}

json ServiceImpl::SetFriendTags(const Params& p, const std::string& player) {
    std::string id = FriendParam(p);
    auto tags = p.OptStrings("Tags", 100);
    if (!tags) throw Invalid("Tags", "is required");
    // The limit counts bytes, not letters: 64 two-byte letters pass, 65 do not. Every tag is
    // checked before the store is called, so one long tag means none are written.
    for (auto& t : *tags)
        if (t.size() > 128) throw Invalid("Tags", "a tag has at most 128 bytes");
    if (store_->SetFriendTags(player, id, *tags) == FriendResult::NotFriend)
        throw Failure{Error::UserNotFriend, "Not a friend"};
    return json::object();
}

}  // namespace dorvik::server
