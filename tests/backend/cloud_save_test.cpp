// The cloud-save decision: which copy wins by save_version, what is written (save key,
// backup key), what is announced, and the protocol between two installations of one account.
#include "backend_fixture.h"
#include "data/user_data.h"

namespace backend_test {
namespace {

using C = PlayFabManager::RESPONSE_EVENT_CUSTOM;

std::string Record(int version) {
    return json{{"save_version", version}, {"coin", version * 10}}.dump();
}

class CloudSaveTest : public BackendTest {
protected:
    // A service whose cloud holds `cloud` under REAL_SAVE (nullopt: no entry).
    PlayFabManager* StartWithCloud(std::optional<std::string> cloud) {
        service = std::make_shared<ScriptedService>();
        service->handlers["LoginWithCustomID"] = [](const json&) { return LoginOk("ME"); };
        service->handlers["GetUserData"] = [cloud](const json&) {
            json data = json::object();
            if (cloud) data["REAL_SAVE"] = {{"Value", *cloud}, {"Permission", "Public"}};
            return Ok({{"Data", data}, {"DataVersion", 3}});
        };
        PlayFabManager* m = Start(service);
        SignIn(m);
        HearText<C::SaveGame>();
        HearText<C::LoadGame>();
        return m;
    }
    // The keys the cloud was asked to write, in order.
    std::vector<std::string> Written() {
        std::vector<std::string> keys;
        for (const auto& call : service->Calls("UpdateUserData")) {
            EXPECT_EQ(call.body["Permission"], "Public");
            for (auto& [k, v] : call.body["Data"].items()) keys.push_back(k);
        }
        return keys;
    }
    std::shared_ptr<ScriptedService> service;
};

TEST_F(CloudSaveTest, SaveUploadsOnlyWhenTheCloudIsOlder) {
    struct Case {
        const char* what;
        std::optional<std::string> cloud;
        int local;
        std::vector<std::string> written;
        std::optional<std::string> save_game;  // SaveGame's text, when announced
    };
    const Case cases[] = {
        {"no cloud entry", std::nullopt, 3, {"REAL_SAVE"}, std::nullopt},
        {"empty cloud entry counts as version 0", "", 1, {"REAL_SAVE"}, std::nullopt},
        {"equal versions keep the cloud copy", Record(57), 57, {}, Record(57)},
        {"newer cloud copy is announced", Record(60), 40, {}, Record(60)},
        {"hundredth version also goes to the backup",
         Record(150),
         200,
         {"REAL_SAVE", "REAL_BACKUP"},
         std::nullopt},
        {"other versions do not", Record(150), 201, {"REAL_SAVE"}, std::nullopt},
        {"unreadable cloud copy is written over", "not a record", 5, {"REAL_SAVE"}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shutdown();
        Boot(std::string("c") + std::to_string(&c - cases));
        PlayFabManager* m = StartWithCloud(c.cloud);
        m->RequestGetUserData(PlayFabUserData("user_save", "REAL_SAVE", Record(c.local)));
        Settle();
        EXPECT_EQ(Written(), c.written);
        for (const auto& call : service->Calls("UpdateUserData"))
            for (auto& [k, v] : call.body["Data"].items()) EXPECT_EQ(v, Record(c.local));
        if (c.save_game) {
            EXPECT_EQ(listener_->heard, (std::vector<std::string>{"SaveGame"}));
            EXPECT_EQ(listener_->texts, (std::vector<std::string>{*c.save_game}));
        } else {
            EXPECT_TRUE(listener_->heard.empty());
        }
    }
}

TEST_F(CloudSaveTest, LoadAnnouncesTheCloudCopyOrNothing) {
    for (std::optional<std::string> cloud :
         {std::optional<std::string>(), std::optional<std::string>(Record(9))}) {
        Shutdown();
        Boot(cloud ? "with" : "without");
        PlayFabManager* m = StartWithCloud(cloud);
        m->RequestGetUserData(PlayFabUserData("user_load", "REAL_SAVE", ""));
        Settle();
        EXPECT_EQ(listener_->heard, (std::vector<std::string>{"LoadGame"}));
        EXPECT_EQ(listener_->texts, (std::vector<std::string>{cloud.value_or("")}));
        EXPECT_TRUE(Written().empty());
    }
}

TEST_F(CloudSaveTest, DirectWritesAndClearsAreSentAsGivenAndEmptyOnesAreNot) {
    PlayFabManager* m = StartWithCloud(std::nullopt);
    m->RequestUpdateUserData(PlayFabUserData("", "REAL_SAVE", Record(4)));
    m->RequestUpdateUserData(PlayFabUserData("", "", Record(4)));
    m->RequestUpdateUserData(PlayFabUserData("", "REAL_SAVE", ""));
    m->RequestClearUserData(PlayFabUserData("", "REAL_SAVE", ""));
    m->RequestClearUserData(PlayFabUserData("", "", ""));
    Settle();
    auto calls = service->Calls("UpdateUserData");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].body["Data"]["REAL_SAVE"], Record(4));
    EXPECT_EQ(calls[1].body["Data"]["REAL_SAVE"], "") << "a clear writes the empty text";
    EXPECT_TRUE(listener_->heard.empty()) << "writes without user_save announce nothing";
}

// Two installations on one account, one service core: the copy with the higher version wins.
TEST_F(CloudSaveTest, AnotherInstallationTakesOverTheNewerCopy) {
    dorvik::server::Options o;
    o.db_url = "sqlite:" + (dir_ / "shared.sqlite").string();
    o.title_id = "T";
    std::shared_ptr<dorvik::server::Service> core(dorvik::server::Service::Open(o));
    // What the cloud holds under the save key, read through the client as the game would.
    auto cloud = [&] {
        std::string value;
        PlayFabBase::GetClient()->Post("GetUserData", json::object(),
                                       [&](const backend::client::Envelope& e) {
                                           value = e.data["Data"]["REAL_SAVE"].value("Value", "");
                                       });
        Settle();
        return value;
    };

    engine::Prefs::SetString("CustomID", "player-one");
    PlayFabManager* a = Start(core);
    SignIn(a);
    a->RequestGetUserData(PlayFabUserData("user_save", "REAL_SAVE", Record(5)));
    Settle();
    const std::string id = a->PlayFabId();
    ASSERT_EQ(cloud(), Record(5)) << "the first save uploads";

    // The second installation: its own store and record, the same account.
    Shutdown();
    Boot("second");
    engine::Prefs::SetString("CustomID", "player-one");
    PlayFabManager* b = Start(core);
    SignIn(b);
    EXPECT_EQ(b->PlayFabId(), id);
    HearText<C::LoadGame>();
    HearText<C::SaveGame>();
    b->RequestGetUserData(PlayFabUserData("user_load", "REAL_SAVE", ""));
    Settle();
    EXPECT_EQ(listener_->texts, (std::vector<std::string>{Record(5)}))
        << "the cloud copy reaches the lobby for its take-over";

    // Saving its own older record does not overwrite the newer cloud copy.
    b->RequestGetUserData(PlayFabUserData("user_save", "REAL_SAVE", Record(2)));
    Settle();
    EXPECT_EQ(cloud(), Record(5));
    EXPECT_EQ(listener_->heard, (std::vector<std::string>{"LoadGame", "SaveGame"}));

    // Once ahead (after the take-over and more play) it uploads again.
    b->RequestGetUserData(PlayFabUserData("user_save", "REAL_SAVE", Record(6)));
    Settle();
    EXPECT_EQ(cloud(), Record(6));
}

// The record of this installation, stored and loaded as at start-up.
void StoreLocal(const std::string& text) {
    UserData::ResetForTests();
    engine::Prefs::SetString("REAL_SAVE", text);
    UserData::Instance()->Load();
}

// The cloud's text kept in the preference store before it was written over ("" when none).
std::string KeptCloudText() {
    std::ifstream in(engine::Prefs::File());
    const json all = json::parse(in, nullptr, false);
    for (auto& [k, v] : all.items())
        if (k.rfind("REAL_SAVE_cloud_", 0) == 0) return v.get<std::string>();
    return "";
}

// A cloud copy that is no sound record (whatever its version claims) never replaces the local
// record, at login or at a save: the local record is written over it, and its text is kept.
TEST_F(CloudSaveTest, DamagedCloudCopyIsWrittenOverAndKeptNeverTaken) {
    const std::string local = json{{"save_version", 5}, {"coin", 500}}.dump();
    const std::string damaged[] = {
        "not a record",
        "[1, 2]",
        R"({"save_version": 2147483648, "coin": "lots"})",
        R"({"save_version": 99999, "coin": "lots"})",
        R"({"save_version": -3, "coin": 7})",
    };
    for (const std::string& cloud : damaged) {
        for (const char* cmd : {"user_load", "user_save"}) {
            SCOPED_TRACE(cloud + " at " + cmd);
            Shutdown();
            Boot(std::string("d") + std::to_string(&cloud - damaged) + cmd);
            PlayFabManager* m = StartWithCloud(cloud);
            StoreLocal(local);
            m->RequestGetUserData(PlayFabUserData(cmd, "REAL_SAVE", local));
            Settle();
            auto writes = service->Calls("UpdateUserData");
            ASSERT_EQ(writes.size(), 1u);
            EXPECT_EQ(writes[0].body["Data"]["REAL_SAVE"], local) << "the local record goes up";
            EXPECT_EQ(KeptCloudText(), cloud);
            EXPECT_EQ(UserData::Instance()->coin, 500);
            if (std::string(cmd) == "user_load") {
                EXPECT_EQ(listener_->texts, (std::vector<std::string>{""})) << "nothing to take";
            } else {
                EXPECT_TRUE(listener_->heard.empty());
            }
        }
    }
}

// A local save_version that does not read (negative, 2^31, text) says nothing about which
// copy is newer. The local record is then kept, across a restart and a save in between, and
// at the next comparison it goes on from the cloud's version, over the cloud copy (kept).
TEST_F(CloudSaveTest, LocalRecordOfUnknownVersionIsNotBeatenByAnOlderCloudCopy) {
    int run = 0;
    for (const json& version : {json(-4), json(2147483648LL), json("seven")}) {
        SCOPED_TRACE(version.dump());
        Shutdown();
        Boot("v" + std::to_string(run++));
        PlayFabManager* m = StartWithCloud(Record(40));
        StoreLocal(json{{"save_version", version}, {"coin", 500}}.dump());
        EXPECT_TRUE(UserData::Instance()->VersionUnknown());
        UserData::Instance()->Save("empty", false);  // a local save writes a good version
        UserData::ResetForTests();
        UserData::Instance()->Load();
        EXPECT_TRUE(UserData::Instance()->VersionUnknown()) << "still unsettled after a restart";

        m->RequestGetUserData(PlayFabUserData("user_load", "REAL_SAVE", ""));
        Settle();
        EXPECT_EQ(listener_->heard.front(), "LoadGame");
        EXPECT_EQ(listener_->texts.front(), "") << "the cloud copy is not offered for a take-over";
        EXPECT_FALSE(UserData::Instance()->VersionUnknown());
        EXPECT_EQ(UserData::Instance()->save_version, 41);
        EXPECT_EQ(UserData::Instance()->coin, 500);
        auto writes = service->Calls("UpdateUserData");
        ASSERT_FALSE(writes.empty());
        const json up = json::parse(writes.back().body["Data"]["REAL_SAVE"].get<std::string>());
        EXPECT_EQ(up["save_version"], 41);
        EXPECT_EQ(up["coin"], 500);
        EXPECT_EQ(KeptCloudText(), Record(40));
        UserData::ResetForTests();
        UserData::Instance()->Load();
        EXPECT_FALSE(UserData::Instance()->VersionUnknown()) << "settled for good";
    }
}

}  // namespace
}  // namespace backend_test
