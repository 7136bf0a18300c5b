/*
 * Runs the player's record against a real store, trace and log in a temporary folder, with
 * FakeBackend standing where the cloud wrapper would be. Load takes the record from the store,
 * repairs it or sets a bad one aside and starts afresh; Save writes it back, raises its version,
 * leaves a trace event and may ask the backend for something. The tests look at the results in
 * four places: the record in memory, the store, the file on disk and the trace. Saving needs a
 * live Zelm_Scene, so the fixture creates one before the record is used.
 */
#include "data/user_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
// GCC 12 reports a false maybe-uninitialized inside <regex> at -O2.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "backend/play_fab_base.h"
#include "engine/application.h"
#include "engine/log.h"
#include "engine/object.h"
#include "engine/prefs.h"
#include "engine/trace.h"
#include "engine/world.h"
#include "framework/zelm_scene.h"
#include "support/trace_reader.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Records what the record asks of the backend.
class FakeBackend : public PlayFabBase {
public:
    // Live at once, as Awake makes a wrapper: the live one and the record's cloud.
    FakeBackend() {
        instance = this;
        RecordCloud::SetCurrent(this);
    }
    // request is "get", "update" or "clear", after the method that was called.
    struct Call {
        std::string request;
        PlayFabUserData data;
    };
    std::vector<Call> calls;
    std::vector<PlayFabPlayerStatistics> scores;

    // Nothing is answered. The tests see what the record asks for, not what a reply would lead to.
    void RequestGetUserData(PlayFabUserData d) override { calls.push_back({"get", std::move(d)}); }
    void RequestUpdateUserData(PlayFabUserData d) override {
        calls.push_back({"update", std::move(d)});
    }
    void RequestClearUserData(PlayFabUserData d) override {
        calls.push_back({"clear", std::move(d)});
    }
    void RequestUpdatePlayerStatistics(PlayFabPlayerStatistics s) override {
        scores.push_back(std::move(s));
    }
};

// A file that cannot be opened gives an empty text, which Json::parse then rejects with an
// exception.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class UserDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process number and test name keep tests that run at the same time out of each other's
        // files.
        dir_ = fs::temp_directory_path() /
               ("dorvik_user_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        engine::Application::ResetForTests();
        engine::Application::SetSystemLanguage("English");
        engine::Prefs::Open(dir_ / "prefs.json");
        engine::Trace::Open(dir_ / "trace.jsonl");
        engine::LogToFile((dir_ / "test.log").string());
        engine::World::Reset();
        // The save gate below asks for this object. Without it Save would do nothing, and the
        // tests would find an empty store.
        engine::GameObject::Create("mgr")->AddComponent<Zelm_Scene>();
        UserData::ResetForTests();
        UserData::SetSaveGate(
            [] { return Zelm_Scene::Instance() != nullptr; });  // as start-up does
    }
    void TearDown() override {
        UserData::ResetForTests();
        engine::World::Reset();
        // Trace, store and log are closed before the folder that holds them is removed.
        engine::Trace::Close();
        engine::Prefs::Close();
        engine::LogToFile("");
        engine::Application::ResetForTests();
        fs::remove_all(dir_);
    }

    static UserData& Record() { return *UserData::Instance(); }
    // The store keeps the record as one string that is itself JSON, hence the second parse. This
    // reads the store in memory, while OnDisk reads the file and so shows whether a change was
    // flushed.
    static Json Stored() { return Json::parse(engine::Prefs::GetString(UserData::SaveKey())); }
    Json OnDisk() const { return Json::parse(ReadFile(dir_ / "prefs.json")); }
    // The trace's save events as (point, version).
    std::vector<std::pair<std::string, int>> SaveEvents() const {
        std::vector<std::pair<std::string, int>> events;
        for (const Json& j : test_support::ReadTrace(dir_ / "trace.jsonl", "save"))
            events.emplace_back(j["point"], j["version"]);
        return events;
    }
    // The trace's save events as they were written.
    std::vector<Json> SaveLines() const {
        std::vector<Json> lines = test_support::ReadTrace(dir_ / "trace.jsonl", "save");
        // Drops the time, the frame and the event name, which leaves the point, the version and,
        // after a failure, ok for an exact comparison.
        for (Json& j : lines) {
            j.erase("t");
            j.erase("frame");
            j.erase("ev");
        }
        return lines;
    }
    // The kept copies of the record in the store, by key.
    static std::map<std::string, std::string> KeptRecords() {
        std::map<std::string, std::string> kept;
        const Json all = Json::parse(ReadFile(engine::Prefs::File()));
        // rfind with position 0 matches only at the start of the key. The kept values must be
        // texts, since converting any other JSON type to a string throws.
        for (auto it = all.begin(); it != all.end(); ++it)
            if (it.key().rfind("REAL_SAVE_corrupt_", 0) == 0) kept[it.key()] = it.value();
        return kept;
    }
    // Opens the store from a prefs.json with this text.
    void OpenStoreWith(const std::string& text) {
        // Closed first, so that nothing the open store still holds reaches the file after the new
        // text.
        engine::Prefs::Close();
        std::ofstream(dir_ / "prefs.json", std::ios::binary) << text;
        // A failed assertion leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(engine::Prefs::Open(dir_ / "prefs.json").ok());
    }
    std::string Log() const { return ReadFile(dir_ / "test.log"); }

    fs::path dir_;
};

TEST_F(UserDataTest, SaveKeyIsPerEnvironment) {
    // Many tests below write to the store under the literal REAL_SAVE and stand on this name.
    EXPECT_EQ(UserData::SaveKey(), "REAL_SAVE");
    EXPECT_EQ(PlayFabBase::GetKey("BACKUP"), "REAL_BACKUP");
}

TEST_F(UserDataTest, FirstStartStoresAFreshRecord) {
    Record().Load();
    // Load saves the fresh record itself. That makes the version 1 and accounts for the single
    // Load event expected at the end.
    EXPECT_EQ(Record().save_version, 1);
    EXPECT_EQ(Record().character_list, std::vector<int32_t>{0});
    EXPECT_TRUE(Record().is_vibration);
    EXPECT_FALSE(Record().is_privacy);
    EXPECT_EQ(Record().locale, "English");
    EXPECT_EQ(Record().device, engine::Application::PlatformName());
    // Month, day, minute and second have two digits, while the hour may have one, as in 05/06/2023
    // 7:08:09.
    const std::regex date(R"(\d\d/\d\d/\d{4} \d{1,2}:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(Record().join_date, date)) << Record().join_date;
    EXPECT_TRUE(std::regex_match(Record().last_save, date)) << Record().last_save;

    const Json stored = Stored();
    EXPECT_EQ(stored["save_version"], 1);
    EXPECT_EQ(stored["join_date"], "") << "join_date reaches the store with the next save";
    EXPECT_EQ(OnDisk()["REAL_SAVE"], engine::Prefs::GetString("REAL_SAVE")) << "flushed to disk";
    EXPECT_EQ(SaveEvents(), (std::vector<std::pair<std::string, int>>{{"Load", 1}}));
}

TEST_F(UserDataTest, LoadRestoresAndRepairsTheStoredRecord) {
    // Covers several repairs at once: an empty character list, negative times, a member the record
    // does not know, and members that are missing.
    engine::Prefs::SetString("REAL_SAVE", R"({"save_version":7,"coin":250,"character_list":[],
        "play_time":-5,"total_time":-1,"server_time":-2,"quit_time":-3,"join_date":"05/06/2023 7:08:09",
        "unknown":true})");
    Record().coin = 999;  // in-memory changes are replaced
    Record().Load();
    EXPECT_EQ(Record().save_version, 7);
    EXPECT_EQ(Record().coin, 250);
    // An empty list gets character 0 back, so the player owns at least one.
    EXPECT_EQ(Record().character_list, std::vector<int32_t>{0});
    EXPECT_EQ(Record().play_time, 0);
    EXPECT_EQ(Record().total_time, 0);
    EXPECT_EQ(Record().server_time, 0);
    // Of the four negative times, quit_time alone is kept as stored; the other three become 0.
    EXPECT_EQ(Record().quit_time, -3);
    EXPECT_TRUE(Record().is_vibration);
    EXPECT_EQ(Record().join_date, "05/06/2023 7:08:09");
    EXPECT_TRUE(SaveEvents().empty()) << "a stored record is not written back on load";
}

TEST_F(UserDataTest, UnreadableRecordIsKeptAsideNotLost) {
    // A record cut off in the middle, as an interrupted write could leave it.
    const std::string broken = R"({"save_version":12,"coin":)";
    engine::Prefs::SetString("REAL_SAVE", broken);
    Record().Load();

    EXPECT_EQ(Record().save_version, 1) << "a fresh record";
    EXPECT_EQ(Stored()["save_version"], 1);
    std::string aside_key;
    const Json disk = OnDisk();
    // The end of the key differs from run to run, so the copy is found by its prefix and must
    // equal the broken text to the last character.
    for (auto it = disk.begin(); it != disk.end(); ++it) {
        if (it.key().rfind("REAL_SAVE_corrupt_", 0) == 0) {
            aside_key = it.key();
            EXPECT_EQ(it.value(), broken);
        }
    }
    ASSERT_FALSE(aside_key.empty()) << disk.dump();
    // The log has to name both keys, so that someone can find the old record by hand.
    EXPECT_NE(Log().find("'REAL_SAVE'"), std::string::npos) << Log();
    EXPECT_NE(Log().find(aside_key), std::string::npos) << Log();

    // A second bad record in the same second gets its own key.
    engine::Prefs::SetString("REAL_SAVE", "[]");
    Record().Load();
    int aside = 0;
    const Json disk2 = OnDisk();
    for (auto it = disk2.begin(); it != disk2.end(); ++it)
        aside += it.key().rfind("REAL_SAVE_corrupt_", 0) == 0;
    EXPECT_EQ(aside, 2);
}

// The player is told what really happened: some members kept, or the whole record replaced.
TEST_F(UserDataTest, RecoveryNoticeSaysWhatWasKept) {
    struct Case {
        const char* stored;
        const char* notice;
    };
    const Case cases[] = {
        {R"({"coin":5})", ""},
        {R"({"coin":"lots","best_score":4})", "Base_SaveRecovered"},
        {R"({"coin":)", "Base_SaveReplaced"},
        {"[1]", "Base_SaveReplaced"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // Also removes the copies kept aside by the round before.
        engine::Prefs::DeleteAll();
        engine::Prefs::SetString("REAL_SAVE", c.stored);
        Record().Load();
        // Taking the notice clears it, so each round starts without one.
        EXPECT_EQ(UserData::TakeRecoveryNotice(), c.notice);
    }
    // Several things at once: the worst is told, once.
    UserData::NoteRecovery(UserData::Recovery::FileLeftAlone);
    // The milder event comes second and must not push out the worse one, so the order of the calls
    // does not decide.
    UserData::NoteRecovery(UserData::Recovery::MembersKept);
    EXPECT_EQ(UserData::TakeRecoveryNotice(), "Base_SaveLeftAlone");
    EXPECT_EQ(UserData::TakeRecoveryNotice(), "");
}

// A record stored as something other than a text is no missing record: it is kept, unless it
// is an object holding the record, which is simply read.
TEST_F(UserDataTest, RecordOfAnotherJsonTypeIsKeptAsideOrRead) {
    struct Case {
        const char* value;
        bool kept_aside;
    };
    const Case cases[] = {{"12345", true}, {"[1,2]", true}, {"null", true}, {"true", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The file is written by hand because SetString can store only texts.
        OpenStoreWith(std::string(R"({"REAL_SAVE": )") + c.value + "}");
        Record().Load();
        EXPECT_EQ(Record().save_version, 1) << "a fresh record";
        const auto kept = KeptRecords();
        ASSERT_EQ(kept.size(), 1u);
        // The copy is the JSON text of the value, so the list is kept as the string [1,2]. Even
        // null counts as something stored.
        EXPECT_EQ(kept.begin()->second, c.value);
        EXPECT_EQ(UserData::TakeRecoveryNotice(), "Base_SaveReplaced");
    }

    // An object in place of the text holds a readable record, so it is loaded as it stands, with
    // no copy and no notice.
    OpenStoreWith(R"({"REAL_SAVE": {"save_version": 7, "coin": 40}})");
    Record().Load();
    EXPECT_EQ(Record().save_version, 7);
    EXPECT_EQ(Record().coin, 40);
    EXPECT_EQ(UserData::TakeRecoveryNotice(), "");
    Record().Save("SaveScore", true);
    EXPECT_EQ(Stored()["coin"], 40) << "written back as the usual text";
}

TEST_F(UserDataTest, DeeplyNestedRecordIsKeptAsideNotBuilt) {
    // The brackets are balanced and the JSON is well formed, so depth alone is the reason for
    // refusing it.
    const std::string deep =
        R"({"coin": )" + std::string(80000, '[') + std::string(80000, ']') + "}";
    // To the store this is one flat string; the nesting matters only when the record is parsed.
    engine::Prefs::SetString("REAL_SAVE", deep);
    Record().Load();
    EXPECT_EQ(Record().save_version, 1);
    const auto kept = KeptRecords();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept.begin()->second, deep);
    EXPECT_EQ(UserData::TakeRecoveryNotice(), "Base_SaveReplaced");

    Record().Save(deep, "LoadGame", false);  // a cloud text this deep: stored, version unknown
    // Version 0 in the trace marks a text whose version could not be read.
    EXPECT_EQ(SaveEvents().back(), (std::pair<std::string, int>{"LoadGame", 0}));
}

// A full disk or a read-only folder: the trace and the player hear of it, the record stays in
// memory and the next save tries again.
TEST_F(UserDataTest, FailedSaveIsReportedOnceAndTriedAgain) {
    std::vector<std::string> shown;
    UserData::SetNoticePresenter([&shown](const std::string& key) { shown.push_back(key); });
    engine::Prefs::Close();
    // A plain file stands where the store's folder should be, so the folder cannot be made and
    // writing fails. Opening still succeeds.
    std::ofstream(dir_ / "blocker") << "a file where the folder should be";
    ASSERT_TRUE(engine::Prefs::Open(dir_ / "blocker" / "prefs.json").ok());

    Record().Load();
    Record().coin = 30;
    Record().Save("SaveScore", true);
    // The version rises although nothing reached the disk: Load made it 1 and this save 2.
    EXPECT_EQ(Record().save_version, 2);
    EXPECT_EQ(Record().coin, 30);
    // Two saves have failed by now, the one inside Load and SaveScore, yet the player sees one
    // message.
    EXPECT_EQ(shown, std::vector<std::string>{"Base_SaveFailed"}) << "once a session";

    // With the obstacle gone the next save works by itself; the store is not opened again.
    fs::remove(dir_ / "blocker");
    Record().Save("Buy", true);
    // ok appears only on a failed save, so the last event has no such member.
    EXPECT_EQ(SaveLines(),
              (std::vector<Json>{{{"point", "Load"}, {"version", 1}, {"ok", false}},
                                 {{"point", "SaveScore"}, {"version", 2}, {"ok", false}},
                                 {{"point", "Buy"}, {"version", 3}}}));
    const Json disk = Json::parse(ReadFile(dir_ / "blocker" / "prefs.json"));
    // The coins set before the failed save arrive with the one that worked.
    EXPECT_EQ(Json::parse(disk["REAL_SAVE"].get<std::string>())["coin"], 30);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(UserDataTest, FileLeftAloneIsToldOnceNotAtEverySave) {
    std::vector<std::string> shown;
    UserData::SetNoticePresenter([&shown](const std::string& key) { shown.push_back(key); });
    engine::Prefs::Close();
    // A named pipe is no regular file, so the store must neither read it nor put a file in its
    // place.
    ASSERT_EQ(::mkfifo((dir_ / "prefs.json").c_str(), 0600), 0);
    ASSERT_EQ(engine::Prefs::Open(dir_ / "prefs.json").outcome,
              engine::Prefs::OpenOutcome::LeftAlone);
    UserData::NoteRecovery(UserData::Recovery::FileLeftAlone);  // as start-up does

    Record().Load();
    Record().Save("SaveScore", true);
    EXPECT_TRUE(shown.empty()) << "the lobby's message already says nothing is saved";
    EXPECT_EQ(SaveLines().back()["ok"], false);
    // The notice is still waiting after the failed saves, so they neither used it up nor replaced
    // it.
    EXPECT_EQ(UserData::TakeRecoveryNotice(), "Base_SaveLeftAlone");
    // The pipe is still a pipe, so no save has replaced it.
    EXPECT_EQ(fs::status(dir_ / "prefs.json").type(), fs::file_type::fifo);
}

// Wrapping to a negative version would let any cloud copy win.
TEST_F(UserDataTest, SaveVersionHoldsAtItsLargestValue) {
    Record().Load();
    Record().save_version = INT32_MAX;
    Record().Save("SaveScore", true);
    EXPECT_EQ(Record().save_version, INT32_MAX);
    // Load had stored version 1, so this value shows that the save was written and only the
    // counter stood still.
    EXPECT_EQ(Stored()["save_version"], INT32_MAX);
}

TEST_F(UserDataTest, LargestFloatSurvivesASaveAndTheNextLoad) {
    Record().Load();
    Record().video_time = FLT_MAX;
    Record().interstitial_time = -FLT_MAX;
    Record().Save("SaveScore", true);
    // Loading replaces the values in memory, so what is compared below has been through the stored
    // text.
    Record().Load();
    EXPECT_EQ(Record().video_time, FLT_MAX);
    EXPECT_EQ(Record().interstitial_time, -FLT_MAX);
    EXPECT_EQ(UserData::TakeRecoveryNotice(), "") << "read as written, nothing repaired";
}

TEST_F(UserDataTest, SavesCountAndRespectTheBanAndTheSceneManager) {
    Record().Load();
    Record().Save("SaveScore", true);
    Record().Save("Buy", true);
    EXPECT_EQ(Record().save_version, 3);
    EXPECT_EQ(Stored()["save_version"], 3);

    // A ban stops both forms of Save, the one that writes the record and the one that is handed a
    // ready text, even with a higher version.
    Record().is_ban = true;
    const std::string before = engine::Prefs::GetString("REAL_SAVE");
    Record().Save("SaveScore", true);
    Record().Save(R"({"save_version":50})", "LoadGame", false);
    EXPECT_EQ(Record().save_version, 3);
    EXPECT_EQ(engine::Prefs::GetString("REAL_SAVE"), before);

    Record().is_ban = false;
    // Takes the scene manager away, so the gate set in SetUp now answers false.
    engine::World::Reset();  // no scene manager
    ASSERT_EQ(Zelm_Scene::Instance(), nullptr);
    Record().Save("SaveScore", true);
    EXPECT_EQ(Record().save_version, 3);
    // The three refused saves leave no event, so the trace lists only what was really attempted.
    EXPECT_EQ(SaveEvents(), (std::vector<std::pair<std::string, int>>{
                                {"Load", 1}, {"SaveScore", 2}, {"Buy", 3}}));
}

TEST_F(UserDataTest, CloudGetsOnlyWhatShouldReachIt) {
    struct Case {
        const char* name;
        bool backend, login, offline;
        const char* point;
        bool last;
        const char* request;  // "" when nothing is sent
        const char* cmd;
    };
    // Something is sent only with a backend, a login, a connection and a point other than empty.
    // The last argument then decides: true asks for the cloud copy first, with user_save as the
    // command, and false overwrites it.
    const Case cases[] = {
        {"normal save compares first", true, true, false, "SaveScore", true, "get", "user_save"},
        {"take-over replaces", true, true, false, "LoadGame", false, "update", ""},
        {"empty stays local", true, true, false, "empty", true, "", ""},
        {"offline", true, true, true, "SaveScore", true, "", ""},
        {"signed out", true, false, false, "SaveScore", true, "", ""},
        {"no backend", false, false, false, "SaveScore", true, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case and destroyed at the end of the round. The case without a
        // backend and the check after the loop both rely on the wrapper unregistering when it
        // goes.
        std::optional<FakeBackend> backend;
        if (c.backend) backend.emplace();
        if (backend) backend->SetIsLogin(c.login);
        engine::Application::SetOffline(c.offline);
        // Empties the store, so the key checked below can come only from this round's save.
        engine::Prefs::DeleteAll();

        Record().Save(c.point, c.last);
        ASSERT_TRUE(engine::Prefs::HasKey("REAL_SAVE")) << "every save is stored locally";
        if (!backend) continue;
        if (std::string(c.request).empty()) {
            EXPECT_TRUE(backend->calls.empty());
            continue;
        }
        ASSERT_EQ(backend->calls.size(), 1u);
        EXPECT_EQ(backend->calls[0].request, c.request);
        EXPECT_EQ(backend->calls[0].data.cmd, c.cmd);
        EXPECT_EQ(backend->calls[0].data.key, "REAL_SAVE");
        // The request carries exactly the text that was stored locally, so the two copies cannot
        // differ.
        EXPECT_EQ(backend->calls[0].data.data, engine::Prefs::GetString("REAL_SAVE"));
    }
    EXPECT_EQ(PlayFabBase::Instance(), nullptr) << "a gone wrapper unregisters";
}

TEST_F(UserDataTest, ReadyTextIsStoredUnchangedWithItsVersion) {
    Record().save_version = 3;
    // The version differs from the 3 in memory, which shows that the 9 in the trace is read from
    // the text itself.
    const std::string cloud = R"({"save_version":9,"coin":40})";
    Record().Save(cloud, "LoadGame", false);
    EXPECT_EQ(engine::Prefs::GetString("REAL_SAVE"), cloud);
    EXPECT_EQ(Record().save_version, 3) << "the in-memory record changes only at the next Load";
    // An empty text is ignored: it neither erases the stored record nor leaves an event.
    Record().Save("", "LoadGame", false);
    EXPECT_EQ(engine::Prefs::GetString("REAL_SAVE"), cloud);
    EXPECT_EQ(SaveEvents(), (std::vector<std::pair<std::string, int>>{{"LoadGame", 9}}));
}

TEST_F(UserDataTest, ScoresAreCappedAndGated) {
    FakeBackend backend;
    backend.SetIsLogin(true);
    Record().is_privacy = true;
    // Three billion does not fit in 32 bits, so it is capped at 2,000,000,000. Cut down to 32
    // bits, the -3,000,000,000 below would become 1,294,967,296 and pass for a real score.
    Record().UploadScore("Coin", int64_t{3'000'000'000});
    Record().UploadScore("Coin", 25);
    Record().UploadScore("Coin", 0);
    Record().UploadScore("Coin", -4);
    Record().UploadScore("Coin", int64_t{-3'000'000'000});  // must not wrap to a positive score
    // Two of the five calls arrive; zero and the negative scores are not sent.
    ASSERT_EQ(backend.scores.size(), 2u);
    EXPECT_EQ(backend.scores[0].key, "Coin");
    EXPECT_EQ(backend.scores[0].score, 2'000'000'000);
    EXPECT_EQ(backend.scores[1].score, 25);

    // Tries the two conditions one at a time: first without the privacy consent, then with it but
    // banned. Neither score gets through.
    Record().is_privacy = false;
    Record().UploadScore("Coin", 5);
    Record().is_privacy = true;
    Record().is_ban = true;
    Record().UploadScore("Coin", 5);
    Record().is_ban = false;
    EXPECT_EQ(backend.scores.size(), 2u);
    // Signed out it still reaches the wrapper, which keeps it for the next login.
    backend.SetIsLogin(false);
    Record().UploadScore("Coin", 5);
    EXPECT_EQ(backend.scores.size(), 3u);
}

TEST_F(UserDataTest, ResetErasesCloudAndStoreAndSignsOut) {
    FakeBackend backend;
    backend.SetIsLogin(true);
    Record().Load();
    // A key beside the record, to show that Reset empties the whole store and not just the save.
    engine::Prefs::SetString("Locale", "Korean");
    Record().Reset();
    ASSERT_EQ(backend.calls.size(), 2u);  // the Load's upload, then the clear
    EXPECT_EQ(backend.calls[1].request, "clear");
    EXPECT_EQ(backend.calls[1].data.key, "REAL_SAVE");
    // The clear request names the record's key but carries no data.
    EXPECT_EQ(backend.calls[1].data.data, "");
    EXPECT_FALSE(backend.IsLogin());
    EXPECT_FALSE(engine::Prefs::HasKey("REAL_SAVE"));
    EXPECT_FALSE(engine::Prefs::HasKey("Locale"));
    EXPECT_TRUE(OnDisk().empty());

    Record().Load();
    EXPECT_EQ(Record().save_version, 1) << "the next load starts afresh";
}

TEST_F(UserDataTest, InterstitialIsDueAfterItsInterval) {
    int shown = 0;
    // Stands in for the ad screen, so a call can be counted.
    UserData::SetInterstitialPresenter([&shown] { ++shown; });
    Record().Load();
    // Just short of the interval: nothing is shown, and the version checked below shows that
    // nothing is saved either.
    Record().interstitial_time = 119.9f;
    Record().ShowInterstitial(120);
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(Record().save_version, 1);

    // Exactly the interval is enough. Showing sets the counter back to 0 and saves the record as
    // ClientSave, which raises the version from 1 to 2.
    Record().interstitial_time = 120;
    Record().ShowInterstitial(120);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Record().interstitial_time, 0);
    EXPECT_EQ(SaveEvents().back(), (std::pair<std::string, int>{"ClientSave", 2}));

    Record().interstitial_time = -1;
    Record().ShowInterstitial(120);
    EXPECT_EQ(shown, 2) << "a negative counter is due at once";

    // With the flag off the counter no longer matters, even at 500 with an interval of 120.
    Record().is_interstitial = false;
    Record().interstitial_time = 500;
    Record().ShowInterstitial(120);
    EXPECT_EQ(shown, 2);
}

}  // namespace

namespace {

// Values no game writes (an edited or damaged record) are brought back into range on load,
// and a record with unusable members is used but also kept aside as it was.
TEST(UserDataRepair, OutOfRangeValuesComeBackIntoRange) {
    // This test does without the fixture, so it sets up its own world, folder, store and scene
    // manager and takes them down at the end.
    engine::World::Reset();
    engine::LogSetQuiet(true);
    auto dir =
        std::filesystem::temp_directory_path() / ("dorvik_repair_test_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    engine::Prefs::Open(dir / "prefs.json");
    UserData::ResetForTests();
    engine::GameObject::Create("mgr")->AddComponent<Zelm_Scene>();

    // In the second case the list loses its duplicates and the numbers 99 and -3, and the choice
    // of 99 falls back to 0 because it is not owned. In the third, character 0 is added in front
    // of 2 and the choice of 2 stands. Only the coin of the wrong type causes a copy and a notice;
    // values out of range are put right silently.
    struct Case {
        const char* stored;
        int64_t coin;
        std::vector<int32_t> owned;
        int32_t chosen;
        bool kept_aside;
    } cases[] = {
        {R"({"coin":9223372036854775807,"character_list":[0,3],"character_select":3})",
         UserData::kMaxCoin,
         {0, 3},
         3,
         false},
        {R"({"coin":-50,"character_list":[0,0,1,1,99,-3],"character_select":99})",
         0,
         {0, 1},
         0,
         false},
        {R"({"coin":"abc","character_list":[2],"character_select":2})", 0, {0, 2}, 2, true},
    };
    for (const auto& c : cases) {
        // Also removes the copy kept by an earlier case, which would otherwise be found again
        // below.
        engine::Prefs::DeleteAll();
        engine::Prefs::SetString(UserData::SaveKey(), c.stored);
        UserData::Instance()->Load();
        const UserData* u = UserData::Instance();
        EXPECT_EQ(u->coin, c.coin) << c.stored;
        EXPECT_EQ(u->character_list, c.owned) << c.stored;
        EXPECT_EQ(u->character_select, c.chosen) << c.stored;
        // The file is read directly below, so what the store holds has to be written first.
        engine::Prefs::Save();
        std::ifstream file(dir / "prefs.json");
        std::string all((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        const bool aside = all.find("REAL_SAVE_corrupt_") != std::string::npos;
        EXPECT_EQ(aside, c.kept_aside) << c.stored;
        // The notice and the kept copy must go together: the player hears of a repair exactly when
        // the old record was set aside.
        EXPECT_EQ(!UserData::TakeRecoveryNotice().empty(), c.kept_aside) << c.stored;
    }
    engine::World::Reset();
    engine::Prefs::Close();
    std::filesystem::remove_all(dir);
}

}  // namespace
