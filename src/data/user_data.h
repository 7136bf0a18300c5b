#pragma once
// The player record: one per process, created on first access, changed in memory by the
// scenes and written at named save points. Stored as one JSON text (SaveData) in the
// preference store under SaveKey(); when signed in, saves also go to the cloud, where the
// copy with the higher save_version wins.
//
//   UserData::Instance()->coin += 10;
//   UserData::Instance()->Save("SaveScore", true);
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class UserData {
public:
    // The record; never null. Created with the defaults below on first use.
    static UserData* Instance();
    // Tests only: puts the one record back to a just-created state (defaults, no presenter).
    static void ResetForTests();

    // The key of the record in the preference store and in the cloud ("REAL_SAVE").
    static std::string SaveKey();

    std::string display_name;
    std::string locale;
    std::string device;
    int32_t save_version = 0;
    std::string join_date;  // "MM/dd/yyyy H:mm:ss", local time
    std::string account;
    int64_t coin = 0;
    int32_t best_coin = 0;
    int32_t best_score = 0;
    int32_t character_select = 0;
    std::vector<int32_t> character_list;
    double server_time = 0;
    double quit_time = 0;
    double play_time = 0;
    double total_time = 0;
    float video_time = 0;
    float interstitial_time = 0;
    std::string last_save;  // "MM/dd/yyyy H:mm:ss", local time
    bool is_ban = false;
    bool is_banner = true;
    bool is_interstitial = true;
    bool is_review = false;
    bool is_privacy = false;
    bool is_notification = true;
    bool is_high_quaility = true;
    bool is_vibration = true;
    std::vector<std::string> use_coupon;
    std::vector<std::string> cpi_list;
    std::vector<std::string> purchase_list;
    std::vector<int32_t> unlock_list;

    void Init();

    // Replaces the in-memory record by the stored one; with nothing stored (or a stored value
    // that cannot be read, which is kept aside first) a fresh record is made and stored.
    void Load();
    // Saves the in-memory record: version + 1 (held at the largest version rather than
    // wrapping), locale, device and last_save refreshed. Does nothing while banned or before
    // the scene manager exists. A failed write keeps the record in memory, is traced with
    // ok:false and told to the player once a session; the next save tries again.
    void Save(const std::string& save_point, bool is_last_save);
    // Stores a ready save text unchanged (a cloud copy being taken over).
    void Save(const std::string& data, const std::string& save_point, bool is_last_save);
    // The stored text, or "" when there is none. A record stored as a JSON object (another
    // writer) comes back as its text.
    std::string GetSaveData() const;

    // Posts a score to the leaderboard named key; scores are capped at 2,000,000,000.
    void UploadScore(const std::string& key, int64_t score);
    void UploadScore(const std::string& key, int32_t score);

    // Erases the cloud copy and the whole preference store; the next Load starts afresh.
    void Reset();

    // Full-screen advert gate: when due (at least `time` seconds since the last one, or a
    // negative counter), restarts the counter, saves ("ClientSave") and asks the presenter.
    void ShowInterstitial(float time);
    // The advertising component registers how to show (or request) an interstitial.
    static void SetInterstitialPresenter(std::function<void()> presenter);

    static constexpr int32_t kMaxUploadScore = 2'000'000'000;
    // A balance beyond this is no balance a player earned; a stored one is brought back to it.
    static constexpr int64_t kMaxCoin = 1'000'000'000'000'000;

    // What the player should be told about their save, most serious last. The lobby shows
    // the worst one noted since start-up, once.
    enum class Recovery {
        None,
        MembersKept,     // some members were unusable; the rest is used, the text kept aside
        RecordReplaced,  // nothing was readable; a fresh record, the old text kept aside
        FileLeftAlone,   // the preferences file cannot be read; left as it is, nothing saved
    };
    static void NoteRecovery(Recovery what);
    // The localisation key of the message for the worst recovery noted, "" when all is well;
    // forgets it.
    static std::string TakeRecoveryNotice();

    // Set at start-up by the layers above. Saves of the in-memory record go ahead only while
    // `gate` says so (the scene manager exists); with no gate they always do.
    static void SetSaveGate(std::function<bool()> gate);
    // Shows a message box with the text of a localisation key; used once a session, when a
    // save fails to reach the disk.
    static void SetNoticePresenter(std::function<void(const std::string& key)> presenter);
    // ---- The cloud copy, as the cloud half meets it (at login and at every save) ----
    // A cloud copy that is there (not empty) but no sound record: not JSON, not a record,
    // a member unusable, or a negative save_version. Such a copy never replaces the local
    // record; the local record is written over it.
    static bool CloudCopyDamaged(const std::string& text);
    // Keeps a cloud text about to be written over in the preference store, under
    // SaveKey() + "_cloud_" + a digest of it (the same text is kept once). The key.
    static std::string KeepCloudCopyAside(const std::string& text);
    // True when the stored record's save_version was unusable (negative, beyond 2^31 - 1, not
    // a number) and no cloud comparison has settled it since, across restarts. Such a record
    // is not compared by version: it wins over the cloud copy (kept aside) and goes on from
    // the cloud's version.
    bool VersionUnknown() const { return version_unknown_; }
    // Settles an unknown version against `cloud` (the cloud's text, "" for none): keeps it
    // aside, lifts the local version to the cloud's and saves, so the local record is the
    // one uploaded.
    void SettleVersionAbove(const std::string& cloud);

    // Shows the message of a localisation key through that presenter (news of the data
    // folder that comes later than the lobby's recovery notice: a store set aside at login).
    static void PresentNotice(const std::string& key);

private:
    UserData() = default;

    void ResetFields();
    void Store(const std::string& data, int32_t version, const std::string& save_point,
               bool is_last_save);
    void TellSaveFailed();
    void SetAsideUnreadable(const std::string& text, const std::string& reason);
    std::string KeepCopyAside(const std::string& text);
    void RepairValues();

    bool is_init_ = false;
    bool version_unknown_ = false;
};
