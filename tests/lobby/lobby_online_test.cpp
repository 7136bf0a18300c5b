// The lobby's online start against the service core: sign-in, the cloud take-over, title
// data (coupons, minimum version, ban list), the backend time and the default name.
#include "backend/client/json_read.h"
#include "data/save_data.h"
#include "engine/world.h"
#include "lobby/popup_change_name.h"
#include "lobby/popup_coupon.h"
#include "lobby/scene_lobby.h"
#include "lobby_online_fixture.h"
#include "services/service_config.h"
#include "services/zelm_common.h"
#include "services/zelm_platform.h"
#include "ui/camera.h"
#include "ui/input.h"
#include "ui/label.h"

namespace {
using P = LobbyManager::POPUP_LIST;

// Looks the scene root up by name at every call, so no caller keeps a pointer to it across a scene
// change.
SceneLobby* Root() {
    return engine::GameObject::Find("SceneLobby", true)->GetComponent<SceneLobby>();
}
// Builds the text of a cloud copy in the game's own save format. Only the version and the coins
// are set; the rest keeps the defaults of SaveData. The coins serve as a marker that shows whose
// record is loaded.
std::string CloudText(int32_t version, int64_t coin) {
    SaveData data;
    data.save_version = version;
    data.coin = coin;
    return data.ToJson();
}
}  // namespace

TEST_F(LobbyOnlineTest, FirstEntrySignsInLoadsTheCloudAndAppliesTitleData) {
    StartOnline();
    // Each call is looked for anywhere among the recorded requests, so the test holds that all
    // four were made and leaves their order open.
    for (const char* call : {"LoginWithCustomID", "GetUserData", "GetTitleData", "GetTitleNews"}) {
        bool asked = false;
        for (auto& e : Events("backend_request")) asked |= e["call"] == call;
        EXPECT_TRUE(asked) << call;
    }
    EXPECT_EQ(ServerData::coupon.at("SPACE100"), 100);
    EXPECT_FALSE(UserData::Instance()->is_ban);
    EXPECT_EQ(lobby->currentMenu, LobbyManager::MENU_LIST::Menu_Main);
    EXPECT_FALSE(LoadingUI::isActive);
}

TEST_F(LobbyOnlineTest, CloudCopyIsTakenOverOnlyWhenItsVersionIsHigher) {
    StartOnline();
    // The baseline for the cases below. An empty text, a text that is no record and a copy of
    // equal version must all be left alone, even though the last one holds 777 coins. Only local +
    // 5 wins. The winning case stands last because it replaces the lobby and raises the local
    // version that the others are measured against.
    const int32_t local = UserData::Instance()->save_version;
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {{"", false},
                 {"not a record", false},
                 {CloudText(local, 777), false},
                 {CloudText(local + 5, 777), true}};
    for (const Case& c : cases) {
        // Taking a copy over enters the lobby scene again, so a growing number of scene events is
        // the sign that it happened. The count is taken anew for each case.
        const size_t scenes = Events("scene").size();
        Root()->TakeOver(c.text);
        Frames(5);
        EXPECT_EQ(Events("scene").size() > scenes, c.taken) << c.text;
        if (c.taken) {
            // The scene change built a new lobby, so the fixture's pointer has to be renewed
            // before anything uses it again.
            lobby = LobbyManager::Instance();
            EXPECT_EQ(Events("save").back()["point"], "LoadGame");
            EXPECT_EQ(UserData::Instance()->coin, 777);  // the new lobby loaded the copy
            // The new entry's own cloud load found equal versions and stayed.
            Frames(20);
            EXPECT_EQ(Events("scene").back()["name"], "SceneLobby");
            // An unchanged version shows that the second entry neither took a copy over again nor
            // counted the version up.
            EXPECT_EQ(UserData::Instance()->save_version, local + 5);
        }
    }
}

TEST_F(LobbyOnlineTest, FirstServerTimeOnlyStartsTheClockLaterOnesAddTheElapsedTime) {
    StartOnline();
    UserData& r = *UserData::Instance();
    // Zero stands for a record that has never heard a server time. It is set by hand because the
    // sign-in may already have brought one.
    r.server_time = 0;
    const double total = r.total_time;
    const auto t0 = backend::client::ParseDate("2027-01-01T00:00:00Z").value();
    lobby->OnTime(t0);
    // The first time is only remembered, as seconds since year one. Adding the distance from zero
    // to the total instead would credit the player with some two thousand years.
    EXPECT_DOUBLE_EQ(r.server_time, backend::client::SecondsSinceYearOne(t0));
    EXPECT_DOUBLE_EQ(r.total_time, total);
    lobby->OnTime(t0 + std::chrono::seconds(90));
    EXPECT_DOUBLE_EQ(r.total_time, total + 90);
    // The step from t0 + 90 s back to t0 would be -90 s. The total must stay at +90 and not fall
    // back to its old value.
    lobby->OnTime(t0);  // backwards: nothing
    EXPECT_DOUBLE_EQ(r.total_time, total + 90);
}

TEST_F(LobbyOnlineTest, BanListNamingThePlayerShowsTheBanAndLeavesForTheBlankScene) {
    StartOnline();
    const std::string id = PlayFabBase::PlayFabId();
    // The title data is put in place directly and OnTitleData is called by hand, so the ban
    // reaches a lobby that is already running, with the player's real id in the list.
    PlayFabCenter::titleDataList =
        std::map<std::string, std::string>{{"BanList", "{\"playFabIds\": [\"" + id + "\"]}"}};
    lobby->OnTitleData();
    EXPECT_TRUE(UserData::Instance()->is_ban);
    const std::string ban = ZelmDefines::GetLocalization(ZelmDefines::CSV::Lobby_Player_Ban);
    EXPECT_EQ(NoticeText(), ban);
    // Raised while the ban notice is still up. It must never reach the screen: the check after the
    // last OK finds no popup, and prints the notice's text if there is one.
    ZelmDefines::Popup(NoticePopup::TYPE::Confirm, "Title news queued behind the ban");
    Frames(5);
    EXPECT_EQ(Events("scene").back()["name"], "SceneBlank");
    EXPECT_EQ(Events("menu_open").size(), 1u);  // the main menu was not opened again
    // After the ban notice nothing more pops up; the blank scene says why and offers the quit.
    Frames(20);
    ASSERT_TRUE(NoticePopup::IsActive());
    EXPECT_EQ(NoticeText(), ban);
    Tap(NoticePopup::Instance()->buttonOk);
    Frames(5);
    EXPECT_FALSE(NoticePopup::IsActive()) << NoticeText();
    auto* reason = Find("SceneBlank/lb_reason");
    ASSERT_TRUE(reason);
    EXPECT_EQ(reason->GetComponent<ui::Label>()->text(), ban);
    Tap(Find("SceneBlank/btn_action"));
    EXPECT_EQ(Events("quit").size(), 1u);
}

TEST_F(LobbyOnlineTest, OutdatedClientIsToldToUpdateAndTheNextEntrySkipsTheSignIn) {
    StartOnline();
    // All three platform names get the same minimum of 99, far above the running version, so the
    // outcome does not depend on which of them the test runs as.
    PlayFabCenter::titleDataList = std::map<std::string, std::string>{
        {"minVersion", "{\"LinuxPlayer\": 99, \"Android\": 99, \"IPhonePlayer\": 99}"}};
    lobby->OnTitleData();
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(ZelmDefines::CSV::Lobby_TitleNews_Update));
    CloseNotice();  // its answer leaves for the blank scene
    Frames(5);
    EXPECT_EQ(Events("scene").back()["name"], "SceneBlank");
    // Not a black dead end: the reason and the store page.
    ASSERT_TRUE(Find("SceneBlank/lb_reason"));
    EXPECT_EQ(Find("SceneBlank/lb_reason")->GetComponent<ui::Label>()->text(),
              ZelmDefines::GetLocalization(ZelmDefines::CSV::Lobby_TitleNews_Update));
    // Counted right before the tap, so that exactly one new address can be put down to the button.
    const size_t urls = Events("url").size();
    Tap(Find("SceneBlank/btn_action"));
    ASSERT_EQ(Events("url").size(), urls + 1);
    EXPECT_EQ(Events("url").back()["address"], Zelm_Common::Instance()->MarketAddress());

    // Back in the lobby in the same process: the update notice again, no sign-in.
    PlayFabBase::Instance()->SetIsLogin(false);
    const size_t logins = Events("login").size();
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);
    Frames(10);
    EXPECT_EQ(NoticeText(), ZelmDefines::GetLocalization(ZelmDefines::CSV::Lobby_TitleNews_Update));
    EXPECT_EQ(Events("login").size(), logins);
}

TEST_F(LobbyOnlineTest, WithoutAGivenNameThePlayerStaysNamelessOnTheBoards) {
    // The system account's full name is private: it never becomes the public name unasked.
    StartOnline();
    // The platform's own sign-in has to have worked; otherwise the empty name below would only
    // mean that there was nobody to ask.
    ASSERT_TRUE(Zelm_Platform::Instance()->is_login);
    EXPECT_EQ(Zelm_Platform::Instance()->player_name, "");
    // A name from the game service is adopted on a later entry, as the next test shows, so a
    // single entry could not prove that the player stays nameless.
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);  // back from a run
    Frames(10);
    EXPECT_EQ(PlayFabBase::Instance()->display_name, "");
    EXPECT_EQ(UserData::Instance()->display_name, "");
    for (auto& e : Events("backend_request")) EXPECT_NE(e["call"], "UpdateUserTitleDisplayName");
}

TEST_F(LobbyOnlineTest, LaterEntryGivesANamelessPlayerTheGameServiceName) {
    // Set before the lobby starts, because the platform's sign-in reads it there. The fixture
    // clears the options for each test, so the name does not leak into others.
    services::Options().player_name = "Nova Pilot";
    StartOnline();
    ASSERT_TRUE(Zelm_Platform::Instance()->is_login);
    // The first entry leaves the name empty even though the platform already knows one; only the
    // second entry hands it to the backend and to the record.
    EXPECT_TRUE(UserData::Instance()->display_name.empty());
    ZelmDefines::Go(Zelm_Scene::SceneName::SceneLobby);  // back from a run
    Frames(10);
    EXPECT_EQ(PlayFabBase::Instance()->display_name, "Nova Pilot");
    EXPECT_EQ(UserData::Instance()->display_name, "Nova Pilot");
}

TEST_F(LobbyOnlineTest, FirstSignInShowsTheSpinnerUntilTheLoginAnswers) {
    // Has to come before StartLobby. With the lockstep client the frames would wait for the held
    // answer, up to the five seconds of the switch, and the spinner could not be watched
    // meanwhile.
    UseLooseClient();
    net->Hang(true);  // a server that takes its time
    StartLobby();
    Frames(30);
    EXPECT_FALSE(PlayFabBase::Instance()->IsLogin());
    EXPECT_TRUE(LoadingUI::isActive);
    auto* indicator = engine::GameObject::Find("LoadingUI", true)->GetComponent<LoadingUI>();
    ASSERT_NE(indicator, nullptr);
    EXPECT_TRUE(indicator->show->activeInHierarchy());  // the spinner, not only the block
    // A real pointer on a lobby button meets the indicator's wall: no clicks meanwhile.
    auto pixel = lobby->camera_ui->WorldToScreen(main_menu->btn_option->position());
    EXPECT_NE(ui::Camera::HitTest(pixel), main_menu->btn_option);

    net->Hang(false);
    ASSERT_TRUE(FramesUntil([] { return PlayFabBase::Instance()->IsLogin(); }));
    Frames(2);
    EXPECT_FALSE(LoadingUI::isActive);
}

namespace {
// What the service sees as the player's cloud copy.
std::string CloudSave(dorvik::server::Service& service) {
    using nlohmann::json;
    // Talks to the service directly and not through the switched transport, so the cloud copy can
    // be read even while the game's own connection is down.
    auto call = [&](const std::string& c, const json& body, const std::string& ticket) {
        return test_support::CallService(service, c, body, ticket);
    };
    // Signs in as the same player by the same custom id. CreateAccount is false, so looking never
    // makes an account; if the player is unknown there is no ticket, and reading it below throws.
    json login = call("LoginWithCustomID",
                      {{"TitleId", dorvik::server::kGameTitleId},
                       {"CustomId", PlayFabBase::CustomId()},
                       {"CreateAccount", false}},
                      "");
    json data = call("GetUserData", {{"Keys", {UserData::SaveKey()}}},
                     login["data"]["SessionTicket"].get<std::string>());
    // A player without a stored copy gives an empty text: both the missing key and the missing
    // Value fall back to a default.
    return data["data"]["Data"].value(UserData::SaveKey(), json::object()).value("Value", "");
}
}  // namespace

TEST_F(LobbyOnlineTest, SavesMadeOutOfReachGoUpAtTheNextSignIn) {
    StartOnline();
    UserData& r = *UserData::Instance();
    r.Save("SaveScore", true);
    Frames(10);
    // Proves that saves reach the cloud while the service is up, so the difference seen during the
    // outage has only one cause.
    ASSERT_EQ(CloudSave(*service), r.GetSaveData());

    net->down = true;  // two saves the service never hears of
    r.coin += 11;
    r.Save("SaveScore", true);
    r.Save("ClientSave", true);
    Frames(10);
    // The copy has to be stale at this point. If it already matched, the final comparison would
    // pass without the sign-in having sent anything.
    ASSERT_NE(CloudSave(*service), r.GetSaveData());

    net->down = false;
    // The player still counts as signed in after the outage. Clearing the flag makes the retry a
    // full sign-in, and that is the moment when the missed saves go up.
    PlayFabBase::Instance()->SetIsLogin(false);
    PlayFabBase::Instance()->RetryLogin();
    Frames(20);
    EXPECT_EQ(CloudSave(*service), r.GetSaveData());
}

// Holds the steps shared by the two outage tests, which differ only in whether the player had
// signed in before the service went away.
class OutageTest : public LobbyOnlineTest {
protected:
    // A new name and a coupon code, with the service out of reach: neither is blamed.
    void NameAndCouponSayTheServiceIsOutOfReach() {
        net->down = true;
        const std::string unreachable = ZelmDefines::GetLocalization("Base_Server_Unreachable");

        Open(P::Popup_ChangeName);
        auto* name = PopupAs<PopupChangeName>(P::Popup_ChangeName);
        // A name that passes the local rules, so that it is the call to the backend that fails and
        // not the check in front of it.
        name->input_name->SetValue("Comet Kim");
        Tap(name->btn_change);
        Frames(5);
        EXPECT_EQ(NoticeText(), unreachable);
        EXPECT_FALSE(LoadingUI::isActive);
        CloseNotice();
        // The failed change leaves the popup open, so it is closed here before the coupon popup is
        // opened.
        lobby->CloseLastPopup();

        Open(P::Popup_Coupon);
        auto* coupon = PopupAs<PopupCoupon>(P::Popup_Coupon);
        coupon->input_name->SetValue("SPRING2027");
        Tap(coupon->btn_ok);
        Frames(5);
        EXPECT_EQ(NoticeText(), unreachable);
        // The loading block must also be lifted when a call fails, or the lobby would stay locked
        // after the notice.
        EXPECT_FALSE(LoadingUI::isActive);
    }
};

TEST_F(OutageTest, DownAfterTheSignIn) {
    StartOnline();
    NameAndCouponSayTheServiceIsOutOfReach();
}

TEST_F(OutageTest, DownFromTheStart) {
    // Set before the lobby starts, so even the first sign-in finds nobody. StartOnline cannot be
    // used here because it asserts that the player is signed in.
    net->down = true;
    StartLobby();
    Frames(10);
    ASSERT_FALSE(PlayFabBase::Instance()->IsLogin());
    // Clears whatever the failed start has put up, so that the notice read next belongs to the
    // name popup.
    CloseNotice();
    NameAndCouponSayTheServiceIsOutOfReach();
}
