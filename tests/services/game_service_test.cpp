// The game service's rules over a scripted provider: sign-in and its one-shot callback, the
// sign-in rule of the achievement calls, counting unlocked achievements; and the desktop's
// local service: the stable player id and the achievements file.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/object.h"
#include "events/event_manager.h"
#include "flight/popup_game_result.h"
#include "framework/framework_fixture.h"
#include "services/local_game_service.h"
#include "services/services_fakes.h"
#include "services/zelm_platform.h"

namespace {

using Kind = Zelm_Platform::ACHIEVEMENT_KIND;

// Keeps one Zelm_Platform over one FakeGameService for the whole test. The platform owns the fake
// through the unique_ptr it is given, so the raw `service` pointer is good for as long as the
// platform holds that provider.
class GameServiceTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        EventManager::ResetForTests();
        platform = engine::GameObject::Create("Zelm_Platform")->AddComponent<Zelm_Platform>();
        auto owned = std::make_unique<FakeGameService>();
        // Taken before the move, since `owned` is null afterwards and the test still needs a way
        // to script the fake.
        service = owned.get();
        platform->SetProvider(std::move(owned));
        Frames(1);  // creation and first frame: the id table
    }
    // Login() with a callback that records its answers.
    void LoginRecording() {
        // Replaces whatever callback was there before, so one kept by an earlier sign-in is not
        // called as well.
        platform->ActionLogin = [this](bool ok) { answers.push_back(ok); };
        platform->Login();
    }
    Zelm_Platform* platform = nullptr;
    FakeGameService* service = nullptr;
    std::vector<bool> answers;
};

// A listener that counts how often its event arrives; it needs no frame updates for that.
class Counter : public engine::Component {
public:
    int calls = 0;
    void OnCounts() { ++calls; }
    bool WantsUpdate() const override { return false; }
};

// Every row runs one Login() from the signed-out state and compares the answers, the callback's
// fate and the sign-in attempts. In the "silent refused, interactive" row the silent try counts 1
// and fails, the interactive one counts 1 and succeeds, and the callback hears a single true.
TEST_F(GameServiceTest, SignInPathsAndTheOneShotCallback) {
    struct Case {
        const char* what;
        bool available, remembers, silent_ok, interactive_ok;
        // Empty means the callback never ran, which differs from {false}, where it ran and was
        // told of a failure.
        std::vector<bool> answers;
        bool is_login, callback_kept;
        int silent, interactive;
    };
    // The values follow the field order: four switches of the fake, the answers, is_login,
    // callback_kept, then the silent and interactive counts.
    const Case cases[] = {
        {"unavailable: false at once", false, false, true, true, {false}, false, false, 0, 0},
        {"silent sign-in", true, false, true, true, {true}, true, false, 1, 0},
        {"silent refused, interactive", true, false, false, true, {true}, true, false, 1, 1},
        {"remembered account: interactive at once",
         true,
         true,
         true,
         true,
         {true},
         true,
         false,
         0,
         1},
        {"both refused: no answer, kept", true, false, false, false, {}, false, true, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answers.clear();
        // The rows share one platform, so a success in the row before would still show here. The
        // fake is assigned in place, which zeroes its counters while the platform keeps the same
        // provider object.
        platform->is_login = false;
        *service = FakeGameService{};
        service->available = c.available;
        service->remembers_account = c.remembers;
        service->silent_ok = c.silent_ok;
        service->interactive_ok = c.interactive_ok;
        LoginRecording();
        EXPECT_EQ(answers, c.answers);
        EXPECT_EQ(platform->is_login, c.is_login);
        EXPECT_EQ(static_cast<bool>(platform->ActionLogin), c.callback_kept);
        EXPECT_EQ(service->silent, c.silent);
        EXPECT_EQ(service->interactive, c.interactive);
        if (c.is_login) {
            EXPECT_EQ(platform->player_id, "player-1");
            EXPECT_EQ(platform->player_name, "Ada");
            EXPECT_EQ(platform->player_token, "token");
        }
    }
    // The kept callback fires once, when a sign-in started elsewhere succeeds.
    service->silent_ok = true;
    // This relies on the "both refused" row being the last one: it leaves the platform signed out,
    // `answers` empty and the callback still set. The unlock starts a silent sign-in, which now
    // succeeds and fires that callback.
    platform->SuccessAchievements(Kind::achievement_new_character);
    EXPECT_EQ(answers, std::vector<bool>{true});
    platform->Login();  // already signed in: signs in again, nobody left to tell
    EXPECT_EQ(answers, std::vector<bool>{true});
    // `answers` is not cleared here, so the new callback adds a second true to the first.
    LoginRecording();
    EXPECT_EQ(answers, (std::vector<bool>{true, true}));
}

TEST_F(GameServiceTest, SignedOutCallsStartASignInAndAreDropped) {
    // If one sign-in succeeded, the calls after it would go through to the service and the counts
    // below would no longer hold.
    service->silent_ok = service->interactive_ok = false;  // the player keeps cancelling
    for (auto kind : PopupGameResult::AchievementsFor(100)) platform->SuccessAchievements(kind);
    platform->GetAchievements();
    platform->ShowAchievementsUI();
    platform->ShowLeaderBoardsUI();
    platform->ResetAchievements();
    EXPECT_EQ(service->silent, 15);  // eleven unlocks and four other calls, one sign-in each
    EXPECT_TRUE(service->unlocked.empty());
    EXPECT_EQ(service->screens, 0);
    EXPECT_EQ(Events("achievement").size(), 11u);  // every unlock request is traced

    // Unavailable: each call answers itself at once and nothing reaches the service.
    service->available = false;
    platform->SuccessAchievements(Kind::achievement_10_points_achieved);
    EXPECT_FALSE(platform->is_login);
    EXPECT_TRUE(service->unlocked.empty());
}

// The first kind needs no points and each full ten up to 100 adds one: a best of 99 gives 1 + 9 =
// 10 kinds, and 100 gives 11.
TEST_F(GameServiceTest, ScoreThresholdsUnlockTheirKinds) {
    struct Case {
        int best;
        size_t count;
        const char* last;
    };
    const Case cases[] = {
        {9, 1, "achievement_meet_the_universe"},
        {10, 2, "achievement_10_points_achieved"},
        {99, 10, "achievement_90_points_achieved"},
        {100, 11, "achievement_100_points_achieved"},
    };
    // Without this sign-in the first unlock would be dropped and the first row would come up
    // short.
    platform->Login();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.best);
        service->unlocked.clear();
        for (auto kind : PopupGameResult::AchievementsFor(c.best))
            platform->SuccessAchievements(kind);
        // Stops the test on a wrong count, because front() and back() must not be called on an
        // empty vector.
        ASSERT_EQ(service->unlocked.size(), c.count);
        EXPECT_EQ(service->unlocked.front(), "dorvik.ach.meet_the_universe");
        EXPECT_EQ(service->unlocked.back(),
                  platform->achievementDic.at(*Zelm_Platform::KindFromName(c.last)));
    }
}

TEST_F(GameServiceTest, CountsTheUnlockedAchievementsAndAnnouncesThem) {
    auto* counter = engine::GameObject::Create("counter")->AddComponent<Counter>();
    EventManager::AddListener(Zelm_Platform::EVENT::GET_ACHIEVEMENTS, counter, &Counter::OnCounts);
    // Indexes 0 to 3 are unlocked and the other eleven revealed, which gives the 4 of 15 expected
    // below.
    for (int i = 0; i < 15; ++i)
        service->listing.push_back(
            {"id" + std::to_string(i),
             i < 4 ? services::AchievementState::Unlocked : services::AchievementState::Revealed});
    platform->GetAchievements();  // signed out: only a sign-in
    EXPECT_EQ(counter->calls, 0);
    // The call before this one signed in but did not load the list, so it has to be asked for
    // again.
    platform->GetAchievements();
    EXPECT_EQ(counter->calls, 1);
    EXPECT_EQ(platform->achievement_complete, 4);
    EXPECT_EQ(platform->achievement_total, 15);

    // UpdateAchievements goes by the service's state numbers, without the sign-in rule.
    platform->UpdateAchievements(Kind::achievement_share_your_best_score, 1);
    platform->UpdateAchievements(Kind::achievement_world_no_1_ranking, 0);
    // State 0 unlocks and 1 reveals; 2 does neither, so both lists below hold exactly one id.
    platform->UpdateAchievements(Kind::achievement_top_100_world_rankings, 2);
    EXPECT_EQ(service->revealed, std::vector<std::string>{"dorvik.ach.share_best_score"});
    EXPECT_EQ(service->unlocked, std::vector<std::string>{"dorvik.ach.world_no_1"});
}

// ---- The desktop's local service --------------------------------------------------------

class LocalServiceTest : public FrameworkTest {
protected:
    // Every call names the same folder, so a second service built from it stands for the game
    // being started again.
    services::LocalGameService::Settings Settings() {
        services::LocalGameService::Settings s;
        s.data_dir = dir_ / "data";
        s.player_name = "Ada";
        // Each entry is the kind, then the service's id. The order matters: the tests below find
        // "a10" at index 0 and "meet" at index 1.
        s.listing = {{"achievement_10_points_achieved", "a10"},
                     {"achievement_meet_the_universe", "meet"}};
        // Reads the fixture's `now` at call time, so a test can move the time of a service that is
        // already running.
        s.clock = [this] { return now; };
        return s;
    }
    // Relies on the callback running before SilentSignIn returns, since it writes to a local; with
    // no callback the returned id would be empty.
    static std::string SignIn(services::LocalGameService& service) {
        std::string id;
        service.SilentSignIn([&](bool ok, const services::GameServiceAccount& a) {
            EXPECT_TRUE(ok);
            EXPECT_EQ(a.display_name, "Ada");
            id = a.id;
        });
        return id;
    }
    int64_t now = 1'800'000'000;
};

TEST_F(LocalServiceTest, PlayerIdIsMadeOnceAndKept) {
    std::string first;
    {
        services::LocalGameService service(Settings());
        EXPECT_FALSE(service.HasLastSignedInAccount());
        first = SignIn(service);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(SignIn(service), first);
    }
    // A new object over the same folder: it knows the account before any sign-in, so that must
    // come from what the first one stored.
    services::LocalGameService again(Settings());
    EXPECT_TRUE(again.HasLastSignedInAccount());
    EXPECT_EQ(SignIn(again), first);
}

TEST_F(LocalServiceTest, UnlocksAreKeptWithTheirFirstTime) {
    {
        services::LocalGameService service(Settings());
        service.Unlock("meet");
        // The second unlock happens at 1'800'000'100, yet the file must still say 1'800'000'000.
        now += 100;
        service.Unlock("meet");     // again: the first time stays
        service.Unlock("unknown");  // not in the listing: ignored
    }
    // Read after the block has destroyed the service, and straight from disk, so the stored format
    // is checked too.
    auto file = nlohmann::json::parse(std::ifstream(dir_ / "data" / "achievements.json"));
    ASSERT_EQ(file["achievements"].size(), 2u);
    EXPECT_EQ(file["achievements"][1]["kind"], "achievement_meet_the_universe");
    EXPECT_EQ(file["achievements"][1]["state"], "unlocked");
    EXPECT_EQ(file["achievements"][1]["unlocked_at"], 1'800'000'000);
    EXPECT_EQ(file["achievements"][0]["state"], "revealed");
    EXPECT_TRUE(file["achievements"][0]["unlocked_at"].is_null());

    services::LocalGameService again(Settings());
    int unlocked = 0;
    again.LoadAchievements([&](bool ok, std::vector<services::AchievementInfo> list) {
        EXPECT_TRUE(ok);
        EXPECT_EQ(list.size(), 2u);
        // The comparison adds 1 for an unlocked entry and 0 otherwise.
        for (auto& a : list) unlocked += a.state == services::AchievementState::Unlocked;
    });
    EXPECT_EQ(unlocked, 1);
    EXPECT_EQ(again.achievements()[1].unlocked_at, 1'800'000'000);
}

TEST_F(LocalServiceTest, DamagedFileIsKeptAsideAndTheServiceStartsAfresh) {
    // An ofstream does not create missing folders, so the folder is made first.
    std::filesystem::create_directories(dir_ / "data");
    // JSON cut off in the middle of a word. The temporary stream closes at the end of the
    // statement, so the text is on disk before the service starts.
    std::ofstream(dir_ / "data" / "achievements.json") << "{\"achievements\": [tru";
    services::LocalGameService service(Settings());
    for (const auto& a : service.achievements())
        EXPECT_NE(a.state, services::AchievementState::Unlocked);
    int aside = 0;
    // rfind with position 0 tests for a prefix; whatever follows "corrupt-" in the name is left
    // open.
    for (const auto& entry : std::filesystem::directory_iterator(dir_ / "data"))
        aside += entry.path().filename().string().rfind("achievements.json.corrupt-", 0) == 0;
    EXPECT_EQ(aside, 1);
    service.Unlock("a10");
    EXPECT_TRUE(std::filesystem::exists(dir_ / "data" / "achievements.json"));
}

TEST_F(LocalServiceTest, RefusedOrUnavailableSignInAnswersFalse) {
    for (bool refuse : {true, false}) {
        auto s = Settings();
        s.refuse_sign_in = refuse;
        // Equal to `refuse`, so each pass has one cause of failure: first an available service
        // that refuses, then an unavailable one that would not.
        s.available = !refuse ? false : true;
        services::LocalGameService service(std::move(s));
        // `ok` starts true so that the false below has to come from the callback.
        bool answered = false, ok = true;
        service.SilentSignIn([&](bool r, const auto&) {
            answered = true;
            ok = r;
        });
        EXPECT_TRUE(answered);
        EXPECT_FALSE(ok);
    }
    // Both passes use the same folder, so one look after the loop covers them.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "data" / "game_service.json"));
}

}  // namespace
