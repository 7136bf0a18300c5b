// Login and identity: which identity signs in, what is sent and announced, the display-name
// rules, the per-environment keys, the device identifier and the debug overlay.
#include "backend/play_fab_base.h"

#include "backend/unique_id.h"
#include "backend_fixture.h"

namespace backend_test {
namespace {

using E = PlayFabBase::RESPONSE_EVENT;

// Differs from the headless platform only in its name, which is enough to send a login down the
// Android branch without a device.
class AndroidPlatform : public platform::HeadlessPlatform {
public:
    std::string Name() const override { return "Android"; }
};

class PlayFabBaseTest : public BackendTest {
protected:
    // These handlers are defaults that a test may replace before its call. The two logins answer
    // with different ids, AAAA and BBBB, and the account answer belongs to AAAA.
    void SetUp() override {
        BackendTest::SetUp();
        service = std::make_shared<ScriptedService>();
        service->handlers["LoginWithCustomID"] = [](const json&) { return LoginOk("AAAA"); };
        service->handlers["LoginWithAndroidDeviceID"] = [](const json&) { return LoginOk("BBBB"); };
        // The name is echoed back, so display_name after an update shows the text that was sent, a
        // shortened one included.
        service->handlers["UpdateUserTitleDisplayName"] = [](const json& b) {
            return Ok({{"DisplayName", b["DisplayName"]}});
        };
        service->handlers["GetAccountInfo"] = [](const json&) {
            return Ok({{"AccountInfo",
                        {{"PlayFabId", "AAAA"}, {"TitleInfo", {{"DisplayName", "Ann"}}}}}});
        };
    }
    // The test and the started manager use the same object, so calls can be read back from it and
    // handlers swapped while the manager runs.
    std::shared_ptr<ScriptedService> service;
};

TEST_F(PlayFabBaseTest, LoginSignsInStoresTheIdAndAsksForTheAccount) {
    PlayFabManager* m = Start(service);
    Hear<E::Login>();
    Hear<E::GetAccountInfo>();
    // Login() without an argument takes its identity from this key, so the key must be stored
    // first.
    engine::Prefs::SetString("CustomID", "my-custom");
    m->Login();
    EXPECT_TRUE(listener_->heard.empty()) << "answers never arrive in the frame of the request";
    Settle();
    EXPECT_TRUE(m->IsLogin());
    EXPECT_EQ(engine::Prefs::GetString("PlayFabId"), "AAAA");
    ASSERT_EQ(service->Calls("LoginWithCustomID").size(), 1u);
    const json body = service->Calls("LoginWithCustomID")[0].body;
    EXPECT_EQ(body["CustomId"], "my-custom");
    EXPECT_EQ(body["CreateAccount"], true);
    EXPECT_EQ(body["TitleId"], "T");
    // The order matters: the account request carries the new ticket, so it can only follow the
    // login's answer.
    EXPECT_EQ(listener_->heard, (std::vector<std::string>{"Login", "GetAccountInfo"}));
    EXPECT_EQ(m->display_name, "Ann");
    ASSERT_EQ(service->Calls("GetAccountInfo").size(), 1u);
    EXPECT_EQ(service->Calls("GetAccountInfo")[0].ticket, "ticket-AAAA")
        << "calls after the login carry its ticket";
    auto login = Events("login");
    ASSERT_EQ(login.size(), 1u);
    EXPECT_EQ(login[0]["ok"], true);
    EXPECT_EQ(login[0]["id"], "AAAA");
    // One is the login and the other the account request it leads to.
    EXPECT_EQ(Events("backend_request").size(), 2u);
}

TEST_F(PlayFabBaseTest, LoginWhileSignedInAnnouncesAtOnceAndSendsNothing) {
    PlayFabManager* m = Start(service);
    SignIn(m);
    // Listening starts after the sign-in, so heard holds only what the calls below announce.
    Hear<E::Login>();
    // The sign-in has already sent requests, so the later check compares with this count instead
    // of zero.
    const size_t before = service->Seen_().size();
    m->Login();
    EXPECT_EQ(listener_->heard, (std::vector<std::string>{"Login"})) << "at once";
    m->Login("other");
    m->LoginOffline("other");
    Settle();
    EXPECT_EQ(service->Seen_().size(), before);
    EXPECT_EQ(listener_->heard.size(), 1u) << "Login(custom_id) while signed in says nothing";
}

TEST_F(PlayFabBaseTest, FailedLoginAnnouncesAndStaysSignedOut) {
    service->handlers["LoginWithCustomID"] = [](const json&) {
        return Fail(400, 1002, "AccountBanned");
    };
    PlayFabManager* m = Start(service);
    Hear<E::Login>();
    m->Login();
    Settle();
    EXPECT_FALSE(m->IsLogin());
    EXPECT_EQ(listener_->heard, (std::vector<std::string>{"Login"}));
    auto responses = Events("backend_response");
    // A single response also shows that no account request follows a refused login.
    ASSERT_EQ(responses.size(), 1u);
    EXPECT_EQ(responses[0]["ok"], false);
    EXPECT_EQ(responses[0]["error"], "AccountBanned");
    EXPECT_EQ(Events("login")[0]["ok"], false);
}

TEST_F(PlayFabBaseTest, IdentityChosenByPlatformAndEnvironment) {
    struct Case {
        const char* what;
        bool android;
        PlayFabBase::SERVER server;
        const char* kept_google_id;
        const char* call;
    };
    // The device login needs Android, a kept id and, in these rows, REAL rather than ALPHA. The
    // second row has all three, and each other row lacks exactly one.
    const Case cases[] = {
        {"desktop: custom id", false, PlayFabBase::SERVER::REAL, "G1", "LoginWithCustomID"},
        {"android with a kept game-service id", true, PlayFabBase::SERVER::REAL, "G1",
         "LoginWithAndroidDeviceID"},
        {"android without one", true, PlayFabBase::SERVER::REAL, "", "LoginWithCustomID"},
        {"ALPHA always uses the custom id", true, PlayFabBase::SERVER::ALPHA, "G1",
         "LoginWithCustomID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The platform is swapped between Shutdown and Boot, and each row boots under its own
        // name, p0 to p3, taken from its index in the array. The third row relies on no
        // GooglePlayId being left over from the second.
        Shutdown();
        platform_.reset(c.android ? new AndroidPlatform() : new platform::HeadlessPlatform());
        Boot(std::string("p") + std::to_string(&c - cases));
        // The new service has no handlers, since only the request matters here. The count of one
        // below relies on no account request following the login.
        service = std::make_shared<ScriptedService>();
        PlayFabManager* m = Start(service);
        // After Start the server is REAL, so the row's own value has to be set between Start and
        // Login.
        m->server = c.server;
        // An empty string leaves the key absent; it is not stored as an empty value.
        if (*c.kept_google_id) engine::Prefs::SetString("GooglePlayId", c.kept_google_id);
        m->Login();
        Settle();
        ASSERT_EQ(service->Seen_().size(), 1u);
        EXPECT_EQ(service->Seen_()[0].call, c.call);
        if (std::string(c.call) == "LoginWithAndroidDeviceID") {
            EXPECT_EQ(service->Seen_()[0].body["AndroidDeviceId"], c.kept_google_id);
        }
    }
}

TEST_F(PlayFabBaseTest, DeviceIdentifierIsMadeOnceAndKept) {
    // The first call draws the identifier and stores it under UniqueID. Later calls must return
    // the stored text, because it serves as the login identity when no CustomID exists, and a
    // changed one would sign in as another player.
    const std::string first = UniqueID::GetDeviceID();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(engine::Prefs::GetString("UniqueID"), first);
    EXPECT_EQ(UniqueID::GetDeviceID(), first);
    EXPECT_NE(UniqueID::GetAndroidID(), first) << "a new draw differs; the stored one wins";
    EXPECT_EQ(PlayFabBase::CustomId(), first) << "no CustomID: the device identifier";
    EXPECT_FALSE(engine::Prefs::HasKey("CustomID")) << "and it is not stored as CustomID";
}

TEST_F(PlayFabBaseTest, DisplayNameRules) {
    PlayFabManager* m = Start(service);
    SignIn(m);
    // The row that repeats the present name needs a known one. It must stay ahead of the accepted
    // rows, because each accepted name replaces display_name.
    m->display_name = "Current";
    Hear<E::UpdateDisplayNameSuccess>();
    std::string hangul26, hangul25;
    // 26 syllables take 78 bytes, and the first 75 bytes are exactly 25 of them. The limit counts
    // characters: a cut at 25 bytes would split the ninth syllable.
    for (int i = 0; i < 26; ++i) hangul26 += "\xEA\xB0\x80";  // one syllable, three bytes
    hangul25 = hangul26.substr(0, 75);
    struct Case {
        std::string name;
        std::optional<std::string> sent;  // nullopt: nothing sent
    };
    // Two characters are too few and three are enough; 30 are shortened to 25 and still sent.
    const Case cases[] = {
        {"ab", std::nullopt},
        {"", std::nullopt},
        {"Current", std::nullopt},
        {"abc", "abc"},
        {std::string(30, 'x'), std::string(25, 'x')},
        {hangul26, hangul25},  // cut where a character ends
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = service->Calls("UpdateUserTitleDisplayName").size();
        m->RequestUpdateUserTitleDisplayName(c.name);
        Settle();
        auto calls = service->Calls("UpdateUserTitleDisplayName");
        if (!c.sent) {
            EXPECT_EQ(calls.size(), before);
            continue;
        }
        ASSERT_EQ(calls.size(), before + 1);
        EXPECT_EQ(calls.back().body["DisplayName"], *c.sent);
        EXPECT_EQ(m->display_name, *c.sent);
    }
    // Three of the six rows are sent and each raises one success event, so the dropped rows stay
    // silent.
    EXPECT_EQ(listener_->heard.size(), 3u);
}

TEST_F(PlayFabBaseTest, DisplayNameRefusedIsAnnounced) {
    service->handlers["UpdateUserTitleDisplayName"] = [](const json&) {
        return Fail(400, 1058, "NameNotAvailable");
    };
    PlayFabManager* m = Start(service);
    // Signing in loads the name Ann from the account answer, and the refused update must leave it
    // in place.
    SignIn(m);
    Hear<E::UpdateDisplayNameFail>();
    m->RequestUpdateUserTitleDisplayName("Taken");
    Settle();
    EXPECT_EQ(listener_->heard, (std::vector<std::string>{"UpdateDisplayNameFail"}));
    EXPECT_EQ(m->display_name, "Ann") << "the name stays what the service last said";
}

TEST_F(PlayFabBaseTest, RequestsWhileSignedOutAreDroppedWithoutTrace) {
    // No SignIn follows, so the manager exists without a session. The service and the event log
    // both stay empty, which means a request is dropped before it reaches either.
    PlayFabManager* m = Start(service);
    m->RequestGetUserData(PlayFabUserData("user_save", "REAL_SAVE", "{}"));
    m->RequestUpdatePlayerStatistics(PlayFabPlayerStatistics("", "Coin", 5));
    m->RequestGetLeaderboard("TopScore", 0, 100);
    m->RequestGetTitleNews(10);
    m->RequestRedeemCoupon("X");
    m->RequestGetTime();
    m->RequestAddFriend("A");
    m->RequestGetAccountInfo();
    Settle();
    EXPECT_TRUE(service->Seen_().empty());
    EXPECT_TRUE(Events("backend_request").empty());
}

TEST_F(PlayFabBaseTest, KeysFollowTheEnvironmentChosenByInit) {
    PlayFabManager* m = Start(service);
    // A key is the environment's name, an underscore and the given word. It is built on each call,
    // so changing server takes effect at once: BACKUP becomes BETA_BACKUP without another Init.
    EXPECT_EQ(PlayFabBase::GetKey("SAVE"), "REAL_SAVE");
    EXPECT_EQ(m->request_friend_key(), "REAL_request_friend");
    ASSERT_TRUE(m->currentLink);
    EXPECT_EQ(m->currentLink->titleId, "T");
    m->server = PlayFabBase::SERVER::BETA;
    EXPECT_EQ(PlayFabBase::GetKey("BACKUP"), "BETA_BACKUP");
}

TEST_F(PlayFabBaseTest, SecondWrapperDoesNotReplaceTheFirst) {
    PlayFabManager* first = Start(service);
    MakeWrapper();
    EXPECT_EQ(PlayFabBase::Instance(), first);
}

TEST_F(PlayFabBaseTest, OverlayShowsOnlyOutsideReal) {
    PlayFabManager* m = Start(service);
    EXPECT_EQ(m->Overlay(1280).text, "") << "REAL draws nothing";
    m->server = PlayFabBase::SERVER::BETA;
    EXPECT_EQ(m->Overlay(1280).text, "BETA");
    m->server = PlayFabBase::SERVER::ALPHA;
    PlayFabManager::ClientVersion = [] { return 7.0f; };
    // Both steps are powers of two and exact in a float, so the rates come out as whole numbers.
    // 64 is below 100 yet leaves the minimum alone, while 16 replaces it.
    engine::World::Get().Tick(1 / 64.f);
    EXPECT_EQ(m->Overlay(1280).text, "ALPHA 7 fps:64, min:100") << "min stays 100 until slow";
    engine::World::Get().Tick(1 / 16.f);
    EXPECT_EQ(m->Overlay(1280).text, "ALPHA 7 fps:16, min:16");
    EXPECT_EQ(m->Overlay(1280).y, 1265);
    std::vector<std::string> drawn;
    PlayFabManager::DrawLabel = [&](const PlayFabManager::OverlayLabel& l) {
        drawn.push_back(l.text);
    };
    // OnGUI runs twice, but under REAL it does not reach the hook, so drawn ends with a single
    // entry.
    m->OnGUI();
    m->server = PlayFabBase::SERVER::REAL;
    m->OnGUI();
    EXPECT_EQ(drawn, (std::vector<std::string>{"ALPHA 7 fps:16, min:16"}));
    // The hooks are static and outlive the test. The DrawLabel one also refers to the local drawn,
    // so it must be cleared before the test returns.
    PlayFabManager::DrawLabel = nullptr;
    PlayFabManager::ClientVersion = nullptr;
}

}  // namespace
}  // namespace backend_test
