/*
 * Takes backend answers from the client pump to the caches, the save events and the friend-request
 * list. A save or load command travels with its user-data read as CustomData; when the answer
 * comes back over the bus, GetUserData compares cloud and local and then either uploads or
 * broadcasts SaveGame or LoadGame. The list handlers store their answer in PlayFabCenter first and
 * call the base handler after, so code run from there finds the new data. Friend requests use Send
 * with their own callbacks and stay out of the save logic.
 */
#include "backend/play_fab_manager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "backend/client/client.h"
#include "backend/play_fab_center.h"
#include "data/save_data.h"
#include "data/user_data.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/time.h"
#if __has_include("engine/debug_overlay.h")
#include "engine/debug_overlay.h"  // the engine's immediate-mode overlay, where it has one
#define DORVIK_DEBUG_OVERLAY 1
#endif

namespace bc = backend::client;
using E = PlayFabBase::RESPONSE_EVENT;
using C = PlayFabManager::RESPONSE_EVENT_CUSTOM;
using KIND = LeaderBoardEntryData::KIND;

namespace {

constexpr const char* kUserSave = "user_save";
constexpr const char* kUserLoad = "user_load";
constexpr int kBackupEvery = 100;
constexpr float kSlowFps = 30;

// Nullopt means the text is no save record, which callers must keep apart from a record whose
// version is 0.
std::optional<int32_t> VersionOf(const std::string& text) {
    auto record = SaveData::FromJson(text);
    if (!record) return std::nullopt;
    return record->save_version;
}

TitleNewsItem ToNewsItem(const bc::NewsItem& n) {
    TitleNewsItem item;
    item.NewsId = n.NewsId;
    item.Title = n.Title;
    item.Body = n.Body;
    // floor rounds down to the whole millisecond, also for times before the epoch, where a plain
    // cast would round up.
    item.Timestamp = std::chrono::floor<std::chrono::milliseconds>(n.Timestamp);
    return item;
}

}  // namespace

void PlayFabManager::Awake() {
    // Read before the base call so the test below can tell a fresh instance from an existing one.
    // Only an object that found the slot empty and holds it afterwards adds listeners; a second
    // copy, or a second Awake of the same object, would otherwise have each answer handled twice.
    const bool first = instance == nullptr;
    PlayFabBase::Awake();
    if (!first || instance != this) return;
    EventManager::AddListener(E::GetUserData, this, &PlayFabManager::GetUserData);
    EventManager::AddListener(E::UpdateUserData, this, &PlayFabManager::UpdateUserData);
}

void PlayFabManager::Init() {
    PlayFabBase::Init();
}

void PlayFabManager::Update() {
    // Only the registered instance pumps, so a duplicate object cannot run the client layer twice
    // in one frame.
    if (instance == this) GetClient()->Pump(engine::Time::FrameCount());
    if (server == SERVER::ALPHA) {
        const float dt = engine::Time::UnscaledDeltaTime();
        // A frame time of 0 would divide by zero; fps then keeps its last value. A step of 0.02 s
        // gives 50.
        if (dt > 0) {
            fps = 1.0f / dt;
            if (fps < kSlowFps) fps_min = fps;
        }
    }
}

// For a server other than BETA or ALPHA the text stays empty, which OnGUI takes as nothing to
// draw. On a height of 1280 the label's y is 1265.
PlayFabManager::OverlayLabel PlayFabManager::Overlay(float screen_height) const {
    OverlayLabel label;
    label.y = screen_height - 15;
    if (server == SERVER::BETA) {
        label.text = "BETA";
    } else if (server == SERVER::ALPHA) {
        // ClientVersion is optional; until it is set the application's own version is shown.
        const std::string version =
            ClientVersion ? fmt::format("{}", ClientVersion()) : engine::Application::Version();
        label.text =
            fmt::format("ALPHA {0} fps:{1}, min:{2}", version, static_cast<int>(std::trunc(fps)),
                        static_cast<int>(std::trunc(fps_min)));
    }
    return label;
}

void PlayFabManager::OnGUI() {
    // The overlay sits at the bottom of the screen; 1280 layout units high.
    const OverlayLabel label = Overlay(1280);
    if (label.text.empty()) return;
    // A painter set in DrawLabel takes the label over completely; the engine overlay is not drawn
    // as well.
    if (DrawLabel) return DrawLabel(label);
#ifdef DORVIK_DEBUG_OVERLAY
    engine::DebugOverlay::Text(label.text);
#endif
}

// ---- Cloud save ---------------------------------------------------------------------------

void PlayFabManager::GetUserData(const PlayFabUserDataResult& result) {
    // Reads without a command belong to somebody else on the bus and are ignored here.
    if (!result.CustomData) return;
    const PlayFabUserData& command = *result.CustomData;
    const auto entry = result.Data.find(command.key);
    if (command.cmd == kUserSave || command.cmd == kUserLoad) {
        // A damaged cloud copy never replaces the local record, and a local record of unknown
        // version never gives way: the local one is written over the cloud's (kept aside).
        const std::string cloud = entry != result.Data.end() ? entry->second.Value : "";
        // This block settles the cases where versions can't be compared and then returns, so the
        // comparison further down only sees a cloud copy not judged damaged and a local record of
        // known version.
        UserData* record = UserData::Instance();
        const bool damaged = UserData::CloudCopyDamaged(cloud);
        if (damaged || record->VersionUnknown()) {
            // Has to come before the uploads below, since they write to the same key and would
            // replace the only copy of the damaged text.
            if (damaged) UserData::KeepCloudCopyAside(cloud);
            // The unknown version is settled first, whichever command came in. A damaged cloud
            // copy has no version to rise above, so an empty text stands in for it. Otherwise a
            // save uploads the text it brought, while a load takes the text from the local record.
            if (record->VersionUnknown())
                record->SettleVersionAbove(damaged ? std::string() : cloud);  // saves: uploads
            else if (command.cmd == kUserSave)
                SaveDataLocalToServer(command);
            else
                SaveDataLocalToServer(PlayFabUserData("", command.key, record->GetSaveData()));
            // A load still has to be answered: the empty text tells listeners that there is no
            // cloud save to take over.
            if (command.cmd == kUserLoad) EventManager::Broadcast<std::string>(C::LoadGame, "");
            return;
        }
    }
    if (command.cmd == kUserSave) {
        // A key the cloud has never held needs no comparison.
        if (entry == result.Data.end()) return SaveDataLocalToServer(command);
        const auto local = VersionOf(command.data);
        // An empty cloud value counts as version 0 instead of failing to parse, so a local version
        // 1 is uploaded over it.
        const auto cloud = entry->second.Value.empty() ? std::optional<int32_t>(0)
                                                       : VersionOf(entry->second.Value);
        // If either side can't be read, the versions can't be ordered; uploading on a guess could
        // overwrite a newer save, so nothing is sent and no event goes out.
        if (!local || !cloud) {
            engine::LogWarning("{}cloud save under '{}' is not a save record; nothing uploaded",
                               LOG_PREFIX, command.key);
            return;
        }
        // Strictly newer only: local 12 against cloud 11 uploads, but 12 against 12 or 13 does
        // not, and listeners get the cloud's text through SaveGame instead.
        if (*local > *cloud) return SaveDataLocalToServer(command);
        EventManager::Broadcast<std::string>(C::SaveGame, entry->second.Value);
    } else if (command.cmd == kUserLoad) {
        // A missing key is broadcast as an empty text, so a load gets an answer either way.
        EventManager::Broadcast<std::string>(
            C::LoadGame, entry == result.Data.end() ? std::string() : entry->second.Value);
    }
}

void PlayFabManager::SaveDataLocalToServer(const PlayFabUserData& command) {
    // Text that isn't a record counts as version 0: it is still uploaded but can't trigger a
    // backup.
    const int32_t version = VersionOf(command.data).value_or(0);
    RequestUpdateUserData(PlayFabUserData("save", command.key, command.data));
    // The lower bound keeps version 0 out, since 0 % 100 is 0 as well. Version 200 is backed up,
    // 250 is not.
    if (version >= kBackupEvery && version % kBackupEvery == 0) BackupSavePlayFab(command.data);
}

void PlayFabManager::BackupSavePlayFab(const std::string& text) {
    // The backup has its own key, so it never overwrites the main save; without a login it is
    // dropped, not queued.
    if (!is_login) return;
    RequestUpdateUserData(PlayFabUserData("backup", GetKey("BACKUP"), text));
}

void PlayFabManager::UpdateUserData(const PlayFabUserData& command) {
    if (command.cmd == kUserSave) EventManager::Broadcast<std::string>(C::SaveGame, command.data);
}

// ---- Caches -------------------------------------------------------------------------------

bool PlayFabManager::CacheLeaderboard(const bc::GetLeaderboardResult& result,
                                      const std::string& statistic, KIND kind) {
    // An answer without rows leaves the cached page as it was, and the false makes the callers
    // skip the base handler too.
    if (!result.Leaderboard) return false;
    LeaderBoardEntryData& page = PlayFabCenter::Page(statistic, kind);
    page.list = *result.Leaderboard;
    // Friend pages keep the flag as it stands; a page made just now already has it set by Page.
    if (kind != KIND::FRIENDS) page.isUpdate = true;
    return true;
}

void PlayFabManager::ResponseGetLeaderboard(const bc::GetLeaderboardResult& result,
                                            const std::string& statistic) {
    if (CacheLeaderboard(result, statistic, KIND::GLOBAL))
        PlayFabBase::ResponseGetLeaderboard(result, statistic);
}

void PlayFabManager::ResponseGetLeaderboardAroundPlayer(const bc::GetLeaderboardResult& result,
                                                        const std::string& statistic) {
    if (CacheLeaderboard(result, statistic, KIND::GLOBAL_AROUND))
        PlayFabBase::ResponseGetLeaderboardAroundPlayer(result, statistic);
}

void PlayFabManager::ResponseGetFriendLeaderboard(const bc::GetLeaderboardResult& result,
                                                  const std::string& statistic) {
    if (CacheLeaderboard(result, statistic, KIND::FRIENDS))
        PlayFabBase::ResponseGetFriendLeaderboard(result, statistic);
}

void PlayFabManager::ResponseGetTitleNews(const bc::GetTitleNewsResult& result) {
    // No news in the answer keeps the earlier list and ends the handling here, without the base.
    if (!result.News) return;
    std::vector<TitleNewsItem> list;
    list.reserve(result.News->size());
    for (const auto& n : *result.News) list.push_back(ToNewsItem(n));
    // Sorted in a local list and moved into the cache in one step; items with equal times keep the
    // order of the answer.
    std::stable_sort(list.begin(), list.end(), [](const TitleNewsItem& a, const TitleNewsItem& b) {
        return a.Timestamp < b.Timestamp;
    });
    PlayFabCenter::titleNewsList = std::move(list);
    PlayFabBase::ResponseGetTitleNews(result);
}

void PlayFabManager::ResponseGetTitleData(const bc::GetTitleDataResult& result) {
    PlayFabCenter::titleDataList = result.Data;
    PlayFabBase::ResponseGetTitleData(result);
}

void PlayFabManager::ResponseGetFriendsList(const bc::GetFriendsListResult& result) {
    PlayFabCenter::friendsList = result.Friends;
    // An absent list has nothing to sort. Otherwise the sort works on the cached list itself, so
    // it must finish before the base handler runs.
    if (auto& list = PlayFabCenter::friendsList) {
        std::stable_sort(list->begin(), list->end(), [](const auto& a, const auto& b) {
            return a.TitleDisplayName < b.TitleDisplayName;  // absent names first
        });
    }
    PlayFabBase::ResponseGetFriendsList(result);
}

void PlayFabManager::ResponseCloudScript(const bc::ExecuteCloudScriptResult& result) {
    // A script failure is only logged here; the result goes on to the base handler either way.
    if (result.Error)
        engine::LogInfo("{}server function {} failed: {} {}", LOG_PREFIX, result.FunctionName,
                        result.Error->Error, result.Error->Message);
    PlayFabBase::ResponseCloudScript(result);
}

// ---- Friend requests ----------------------------------------------------------------------

void PlayFabManager::RequestSendAddFriend(const std::string& id) {
    bc::GetUserDataRequest r;
    r.PlayFabId = id;
    Send<bc::GetUserDataRequest, bc::GetUserDataResult>(
        r,
        [this](const bc::GetUserDataResult& res) {
            ResponseSendAddFriend(PlayFabUserDataResult{res.Data, res.DataVersion, std::nullopt});
        },
        Ignore());
}

void PlayFabManager::ResponseSendAddFriend(const PlayFabUserDataResult& result) {
    const std::string key = request_friend_key();
    PlayfabRequestAddFriendList list;
    if (auto it = result.Data.find(key); it != result.Data.end()) {
        auto read = PlayfabRequestAddFriendList::FromJson(it->second.Value);
        // An unreadable list ends the request, so it is not taken for an empty one; a missing key,
        // by contrast, starts an empty list.
        if (!read) return;
        list = std::move(*read);
    }
    const std::string me = PlayFabId();
    // A player already on the list is not added again, so repeated requests leave one entry.
    for (const auto& f : list.FriendList)
        if (f.PlayFabId == me) return;
    // Stays empty when the account or its display name is not known; SortrequestFriendsList gives
    // such entries their label.
    std::string name;
    if (accountInfo && accountInfo->TitleInfo.DisplayName)
        name = *accountInfo->TitleInfo.DisplayName;
    list.FriendList.push_back({me, name});
    // Whose list it is only the request knew; the write is a no-op all the same.
    RequestUpdateAddFriends("", key, list.ToJson());
}

void PlayFabManager::RequestUpdateAddFriends(const std::string&, const std::string&,
                                             const std::string&) {}

// The request names no player, so the service returns the signed-in player's own data. friend_id
// is captured by value because the answer arrives in a later frame, when the caller's string may
// be gone.
void PlayFabManager::RequestSendAddFriendRemove(const std::string& friend_id) {
    Send<bc::GetUserDataRequest, bc::GetUserDataResult>(
        bc::GetUserDataRequest{},
        [this, friend_id](const bc::GetUserDataResult& res) {
            ResponseSendAddFriendRemove(
                PlayFabUserDataResult{res.Data, res.DataVersion, std::nullopt}, friend_id);
        },
        Ignore());
}

void PlayFabManager::ResponseSendAddFriendRemove(const PlayFabUserDataResult& result,
                                                 const std::string& friend_id) {
    PlayfabRequestAddFriendList list;
    if (auto it = result.Data.find(request_friend_key()); it != result.Data.end()) {
        auto read = PlayfabRequestAddFriendList::FromJson(it->second.Value);
        // Returning here leaves the cached list untouched and sends no event.
        if (!read) return;
        list = std::move(*read);
    }
    // The fresh list replaces the cached one before the entry is taken out, so requests that
    // arrived since the last read show up as well. With no stored list the cache becomes an empty
    // list, not an absent one.
    PlayFabCenter::requestFriendsList = std::move(list);
    PlayFabCenter::SortrequestFriendsList();
    auto& friends = PlayFabCenter::requestFriendsList->FriendList;
    auto it = std::find_if(friends.begin(), friends.end(),
                           [&](const auto& f) { return f.PlayFabId == friend_id; });
    // Erases the first match. An id that isn't on the list is no error, and the event goes out all
    // the same.
    if (it != friends.end()) friends.erase(it);
    EventManager::Broadcast(C::ResponseSendAddFriendRemove);
}
