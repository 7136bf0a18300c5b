#include "data/user_data.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <utility>

#include "data/record_cloud.h"
#include "data/save_data.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/prefs.h"
#include "engine/trace.h"

namespace {

// The save point that keeps a save on the device only.
constexpr const char* kLocalOnlyPoint = "empty";

std::function<void()>& InterstitialPresenter() {
    static std::function<void()> presenter;
    return presenter;
}
std::function<bool()>& SaveGate() {
    static std::function<bool()> gate;
    return gate;
}
std::function<void(const std::string&)>& NoticePresenter() {
    static std::function<void(const std::string&)> presenter;
    return presenter;
}
// The player hears of a failed save once a session, not at every save point.
bool& SaveFailureTold() {
    static bool told = false;
    return told;
}

// "MM/dd/yyyy H:mm:ss" in local time: the format every stored record already uses.
std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("{:02}/{:02}/{:04} {}:{:02}:{:02}", local.tm_mon + 1, local.tm_mday,
                       local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
}

// The version a ready text carries, for the trace; 0 when it has none.
int32_t VersionOf(const std::string& text) {
    if (!engine::JsonNestingWithin(text, engine::Prefs::kMaxDepth)) return 0;
    const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return 0;
    const auto it = j.find("save_version");
    if (it == j.end() || !it->is_number_integer()) return 0;
    const int64_t v = it->get<int64_t>();
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Kept in the preference store while a damaged save_version waits for a cloud comparison, so
// that a save in between (which writes a good version) does not let an older cloud copy win at
// the next start.
std::string VersionUnknownKey() {
    return UserData::SaveKey() + "_version_unknown";
}

// True when the record text holds a save_version that did not read as one (the record then
// carries 0 or the negative number read).
bool VersionDamaged(const std::string& text, int32_t read) {
    if (read < 0) return true;
    if (!engine::JsonNestingWithin(text, engine::Prefs::kMaxDepth)) return false;
    const auto j = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return false;
    const auto it = j.find("save_version");
    if (it == j.end()) return false;  // an older record without one: a fresh count
    return !it->is_number() || it->get<double>() != static_cast<double>(read);
}

// A short digest naming a kept cloud text (FNV-1a), so the same text is kept only once.
std::string Digest(const std::string& text) {
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text) h = (h ^ c) * 1099511628211ull;
    return fmt::format("{:016x}", h);
}

// A backend that is there and signed in; null otherwise (an absent backend counts as signed out).
RecordCloud* SignedInBackend() {
    RecordCloud* backend = RecordCloud::Current();
    return backend && backend->SignedIn() ? backend : nullptr;
}

}  // namespace

UserData* UserData::Instance() {
    static UserData record;
    record.is_init_ = true;
    return &record;
}

void UserData::ResetForTests() {
    UserData* record = Instance();
    record->ResetFields();
    record->is_init_ = false;
    record->version_unknown_ = false;
    InterstitialPresenter() = nullptr;
    SaveGate() = nullptr;
    NoticePresenter() = nullptr;
    SaveFailureTold() = false;
    TakeRecoveryNotice();
}

std::string UserData::SaveKey() {
    // With no backend running, the record is kept under the live server's name.
    const RecordCloud* backend = RecordCloud::Current();
    return backend ? backend->RecordKey("SAVE") : "REAL_SAVE";
}

void UserData::Init() {
    is_init_ = true;
}

void UserData::ResetFields() {
    SaveData().CopyTo(*this);
}

std::string UserData::GetSaveData() const {
    const std::string key = SaveKey();
    if (engine::Prefs::HasString(key)) return engine::Prefs::GetString(key);
    const std::string json = engine::Prefs::GetJson(key);
    return !json.empty() && json.front() == '{' ? json : std::string();
}

void UserData::Load() {
    const std::string key = SaveKey();
    std::string text = GetSaveData();
    ResetFields();

    std::optional<SaveData> stored;
    if (text.empty() && engine::Prefs::HasKey(key) && !engine::Prefs::HasString(key)) {
        // A number, list, flag or null where the record belongs: not to be written over unseen.
        SetAsideUnreadable(engine::Prefs::GetJson(key), "a JSON value that is not a text");
    } else if (!text.empty()) {
        std::string reason;
        bool repaired = false;
        stored = SaveData::FromJson(text, &reason, &repaired);
        if (!stored) {
            SetAsideUnreadable(text, reason);
        } else if (repaired) {
            // The rest of the record is used, but the text as it was stays for the player.
            std::string aside = KeepCopyAside(text);
            engine::LogWarning(
                "save record under '{}' had unusable members; kept the original as '{}'", SaveKey(),
                aside);
            NoteRecovery(Recovery::MembersKept);
        }
    }
    if (!stored) {
        Save("Load", true);
        text = GetSaveData();
        // Nothing readable could be stored (no scene manager yet): run on the defaults.
        stored = text.empty() ? SaveData() : SaveData::FromJson(text).value_or(SaveData());
    }
    stored->CopyTo(*this);
    version_unknown_ = engine::Prefs::HasKey(VersionUnknownKey());
    if (!text.empty() && VersionDamaged(text, save_version)) {
        engine::LogWarning(
            "save record: save_version is unusable; the record is kept and will not give way "
            "to the cloud copy, whose version it takes at the next comparison");
        save_version = 0;
        version_unknown_ = true;
        engine::Prefs::SetInt(VersionUnknownKey(), 1);
        engine::Prefs::Save();
    }

    if (join_date.empty()) join_date = NowText();
    if (character_list.empty()) character_list.push_back(0);
    if (server_time < 0) server_time = 0;
    if (play_time < 0) play_time = 0;
    if (total_time < 0) total_time = 0;
    RepairValues();
}

namespace {
constexpr int32_t kCharacterKinds = 20;  // char_0 .. char_19
bool ValidKind(int32_t kind) {
    return kind >= 0 && kind < kCharacterKinds;
}

// Unknown kinds and repeats out, order kept; true when something was dropped.
bool CleanKinds(std::vector<int32_t>& kinds) {
    std::vector<int32_t> clean;
    clean.reserve(kinds.size());
    for (int32_t k : kinds)
        if (ValidKind(k) && std::find(clean.begin(), clean.end(), k) == clean.end())
            clean.push_back(k);
    bool changed = clean.size() != kinds.size();
    kinds = std::move(clean);
    return changed;
}

UserData::Recovery& RecoveryNoted() {
    static UserData::Recovery noted = UserData::Recovery::None;
    return noted;
}
}  // namespace

// Values no game could have written (an edited or damaged record) come back into range, so no
// sum overflows and no screen shows a character that does not exist.
void UserData::RepairValues() {
    if (coin < 0 || coin > kMaxCoin) {
        engine::LogWarning("save record: coin balance {} is out of range; set to {}", coin,
                           coin < 0 ? 0 : kMaxCoin);
        coin = coin < 0 ? 0 : kMaxCoin;
    }
    if (best_score < 0) best_score = 0;
    if (CleanKinds(character_list))
        engine::LogWarning("save record: dropped unknown or repeated owned characters");
    if (CleanKinds(unlock_list))
        engine::LogWarning("save record: dropped unknown or repeated rescued characters");
    if (std::find(character_list.begin(), character_list.end(), 0) == character_list.end())
        character_list.insert(character_list.begin(), 0);  // everyone owns the first character
    if (std::find(character_list.begin(), character_list.end(), character_select) ==
        character_list.end()) {
        engine::LogWarning("save record: chosen character {} is not owned; choosing character 0",
                           character_select);
        character_select = 0;
    }
}

void UserData::NoteRecovery(Recovery what) {
    RecoveryNoted() = std::max(RecoveryNoted(), what);
    // Told that nothing can be saved, the player needs no second message when a save fails.
    if (what == Recovery::FileLeftAlone) SaveFailureTold() = true;
}

std::string UserData::TakeRecoveryNotice() {
    const Recovery noted = std::exchange(RecoveryNoted(), Recovery::None);
    switch (noted) {
        case Recovery::None:
            return {};
        case Recovery::MembersKept:
            return "Base_SaveRecovered";
        case Recovery::RecordReplaced:
            return "Base_SaveReplaced";
        case Recovery::FileLeftAlone:
            return "Base_SaveLeftAlone";
    }
    return {};
}

void UserData::SetSaveGate(std::function<bool()> gate) {
    SaveGate() = std::move(gate);
}

void UserData::SetNoticePresenter(std::function<void(const std::string& key)> presenter) {
    NoticePresenter() = std::move(presenter);
}

bool UserData::CloudCopyDamaged(const std::string& text) {
    if (text.empty()) return false;  // no copy (cleared by a reset)
    bool repaired = false;
    const auto record = SaveData::FromJson(text, nullptr, &repaired);
    return !record || repaired || record->save_version < 0;
}

std::string UserData::KeepCloudCopyAside(const std::string& text) {
    const std::string aside = SaveKey() + "_cloud_" + Digest(text);
    if (!engine::Prefs::HasKey(aside)) {
        engine::Prefs::SetString(aside, text);
        engine::Prefs::Save();
    }
    engine::LogWarning("cloud copy of '{}' is written over; kept its text as '{}'", SaveKey(),
                       aside);
    return aside;
}

void UserData::SettleVersionAbove(const std::string& cloud) {
    int32_t cloud_version = 0;
    if (!cloud.empty()) {
        KeepCloudCopyAside(cloud);
        if (const auto record = SaveData::FromJson(cloud)) cloud_version = record->save_version;
    }
    save_version = std::max(save_version, cloud_version);
    version_unknown_ = false;
    engine::Prefs::DeleteKey(VersionUnknownKey());
    engine::LogInfo("save record: its unknown version goes on from the cloud's {}", cloud_version);
    Save("VersionSettled", true);
}

void UserData::PresentNotice(const std::string& key) {
    if (const auto& presenter = NoticePresenter()) presenter(key);
}

std::string UserData::KeepCopyAside(const std::string& text) {
    const std::string key = SaveKey();
    std::string aside =
        fmt::format("{}_corrupt_{}", key, static_cast<long long>(std::time(nullptr)));
    for (int n = 2; engine::Prefs::HasKey(aside); ++n)
        aside = fmt::format("{}_corrupt_{}_{}", key, static_cast<long long>(std::time(nullptr)), n);
    engine::Prefs::SetString(aside, text);
    engine::Prefs::Save();
    return aside;
}

void UserData::SetAsideUnreadable(const std::string& text, const std::string& reason) {
    const std::string key = SaveKey();
    const std::string aside = KeepCopyAside(text);
    engine::Prefs::DeleteKey(key);
    engine::Prefs::Save();
    NoteRecovery(Recovery::RecordReplaced);
    engine::LogError(
        "save record under '{}' is unreadable ({}); kept it as '{}' and started a fresh record",
        key, reason, aside);
}

void UserData::Save(const std::string& save_point, bool is_last_save) {
    if (is_ban) return;
    if (const auto& gate = SaveGate(); gate && !gate()) return;
    if (save_version < INT32_MAX) {
        ++save_version;
    } else {
        // Wrapping would make every cloud copy look newer than this one.
        engine::LogWarning("save record: save_version is at its largest value and stays there");
    }
    locale = engine::Application::SystemLanguage();
    device = engine::Application::PlatformName();
    last_save = NowText();
    SaveData data;
    data.CopyFrom(*this);
    Store(data.ToJson(), save_version, save_point, is_last_save);
}

void UserData::Save(const std::string& data, const std::string& save_point, bool is_last_save) {
    if (data.empty() || is_ban) return;
    Store(data, VersionOf(data), save_point, is_last_save);
}

void UserData::Store(const std::string& data, int32_t version, const std::string& save_point,
                     bool is_last_save) {
    const std::string key = SaveKey();
    engine::Prefs::SetString(key, data);
    if (engine::Prefs::Save()) {
        engine::Trace::Emit("save", {{"point", save_point}, {"version", version}});
    } else {
        engine::Trace::Emit("save", {{"point", save_point}, {"version", version}, {"ok", false}});
        TellSaveFailed();
    }

    if (save_point == kLocalOnlyPoint) return;
    if (engine::Application::InternetReachability() == engine::Reachability::NotReachable) return;
    RecordCloud* backend = SignedInBackend();
    if (!backend) return;
    if (is_last_save) {
        // The cloud half compares versions before it uploads.
        backend->FetchThenUpload(key, data);
    } else {
        backend->Upload(key, data);
    }
}

void UserData::TellSaveFailed() {
    engine::LogError(
        "save '{}' could not be written to the device; the record stays in memory and "
        "the next save tries again",
        SaveKey());
    if (SaveFailureTold()) return;
    SaveFailureTold() = true;
    if (const auto& presenter = NoticePresenter()) presenter("Base_SaveFailed");
}

void UserData::UploadScore(const std::string& key, int64_t score) {
    // Clamped on both sides: a plain narrowing would turn a huge negative into a positive score.
    UploadScore(key, static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, kMaxUploadScore)));
}

void UserData::UploadScore(const std::string& key, int32_t score) {
    if (is_ban || score <= 0 || !is_privacy) return;
    // Also while signed out: the wrapper keeps the score until a login can send it.
    RecordCloud* backend = RecordCloud::Current();
    if (!backend) return;
    backend->UploadStatistic(key, std::min(score, kMaxUploadScore));
}

void UserData::Reset() {
    if (RecordCloud* backend = RecordCloud::Current()) backend->EraseAndSignOut(SaveKey());
    engine::Prefs::DeleteAll();
    engine::Prefs::Save();
    version_unknown_ = false;
}

void UserData::ShowInterstitial(float time) {
    if (!is_interstitial) return;
    if (!(interstitial_time >= time || interstitial_time < 0)) return;
    interstitial_time = 0;
    Save("ClientSave", true);
    if (const auto& presenter = InterstitialPresenter()) presenter();
}

void UserData::SetInterstitialPresenter(std::function<void()> presenter) {
    InterstitialPresenter() = std::move(presenter);
}
