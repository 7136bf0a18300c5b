/*
 * Opens the game scene's result and pause popups and checks what they show, save, pay out and ask
 * of others. The offline tests build the popups beside a scene loader and a listener that records
 * close requests, set the score and coins in the game config, then open. The online tests first
 * start an embedded service and sign a player in, since the rank arrives from it some frames after
 * opening. The last test flies a whole run, so that the service answers before the popup opens.
 * User data, game config and the backend client are global, so the fixtures set them before a test
 * body runs.
 */
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "backend/client/client.h"
#include "backend/play_fab_center.h"
#include "backend/play_fab_manager.h"
#include "data/comfort.h"
#include "data/user_data.h"
#include "engine/object.h"
#include "engine/pointer.h"
#include "engine/scene.h"
#include "events/event_manager.h"
#include "flight/game_config.h"
#include "flight/game_manager.h"
#include "flight/guide_ui.h"
#include "flight/popup_game_result.h"
#include "flight/popup_pause.h"
#include "flight/run_tape.h"
#include "flight_fixture.h"
#include "framework/close_listener.h"
#include "framework/framework_fixture.h"
#include "framework/zelm_scene.h"
#include "scenes/scene_builders.h"
#include "server/core/admin.h"
#include "server/core/service.h"
#include "services/zelm_platform.h"
#include "support/embedded_service.h"
#include "ui/button.h"
#include "ui/camera.h"
#include "ui/label.h"
#include "ui/sprite.h"

namespace {

// The game scene's two popups as the scene builds them, with a loader for the exits.
class GamePopupsTest : public FrameworkTest {
protected:
    void TearDown() override {
        ui::Camera::SetTouch(true);  // global: leave it as the next test expects
        FrameworkTest::TearDown();
    }
    // The global state is reset before anything is built, so the popups never see the coins or
    // best score an earlier test left.
    void SetUp() override {
        FrameworkTest::SetUp();
        EventManager::ResetForTests();
        UserData::ResetForTests();
        GameConfig::Init();
        // The real game scene is not needed here: this builder makes one named object, and finding
        // it later proves that the loader opened the scene.
        engine::SceneManager::Register("SceneGame",
                                       [] { engine::GameObject::Create("FreshGame"); });
        auto& world = engine::World::Get();
        world.BeginBuild();
        loader = engine::GameObject::Create("Manager")->AddComponent<Zelm_Scene>();
        // With no start scene the loader leaves the popups in place until a tap on retry asks it
        // for the game.
        loader->startScene = Zelm_Scene::SceneName::None;
        auto* cam = engine::GameObject::Create("CameraUI")->AddComponent<ui::Camera>();
        cam->eventReceiver = true;
        // Takes the controller's place as the receiver of close requests. It records them and
        // closes nothing, so a test must call Close itself.
        listener = engine::GameObject::Create("GameManager")->AddComponent<CloseListener>();
        engine::GameObject* popups = engine::GameObject::Create("POPUP");
        scenes::BuildGamePopups(popups);
        world.EndBuild();
        Frames(1);
        result =
            engine::GameObject::Find("Popup_GameResult", true)->GetComponent<PopupGameResult>();
        pause = engine::GameObject::Find("Popup_Pause", true)->GetComponent<PopupPause>();
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers without checking them.
        ASSERT_NE(result, nullptr);
        ASSERT_NE(pause, nullptr);
    }
    void OpenResult() {
        result->Open();
        Frames(1);  // blurred: the content comes a frame later
    }
    // Press and release come with no frame between them. Tests look at direct effects straight
    // after this, but a scene change still needs a frame.
    static void Tap(ui::Button* button) {
        engine::Pointer::Press(button->gameObject());
        engine::Pointer::Release(button->gameObject());
    }
    // The points come in the order they were traced, so back() is the latest save. It must not be
    // called when nothing was saved.
    std::vector<std::string> SavePoints() const {
        std::vector<std::string> out;
        for (auto& e : Events("save")) out.push_back(e["point"]);
        return out;
    }

    Zelm_Scene* loader = nullptr;
    CloseListener* listener = nullptr;
    PopupGameResult* result = nullptr;
    PopupPause* pause = nullptr;
};

// The first three values go in before the popup opens: the stored best, and the run's score and
// coins. The other two are expected: whether the run is presented as a record, and the best score
// stored afterwards.
struct ResultCase {
    int best, score, coin;
    bool record;
    int new_best;
};
class GameResultTest : public GamePopupsTest, public ::testing::WithParamInterface<ResultCase> {};

// Storing a new best and celebrating a record are separate decisions. With best 1 and score 2 the
// stored best becomes 2, yet the normal score is shown and the advert comes. With best 2 and score
// 3 the best becomes 3, the record view and its sound appear, and no advert does.
TEST_P(GameResultTest, ResultSettlesTheRunRecordOrNot) {
    const ResultCase& c = GetParam();
    int interstitials = 0;
    UserData::SetInterstitialPresenter([&] { ++interstitials; });
    UserData* user = UserData::Instance();
    user->best_score = c.best;
    user->coin = 100;
    user->interstitial_time = 500;  // an advert is due
    GameConfig::score = c.score;
    GameConfig::coin = c.coin;

    OpenResult();
    EXPECT_EQ(result->go_best_score->activeSelf(), c.record);
    EXPECT_EQ(result->go_normal_score->activeSelf(), !c.record);
    EXPECT_EQ(result->image->activeSelf(), c.record);
    // A due advert gives way to a record: the presenter is called once for an ordinary run and not
    // at all for a record.
    EXPECT_EQ(interstitials, c.record ? 0 : 1);
    bool record_sound = false;
    for (auto& e : Events("sfx")) record_sound |= e["name"] == "BestScore";
    EXPECT_EQ(record_sound, c.record);
    EXPECT_EQ(user->best_score, c.new_best);
    // The run's coins are added to the 100 held before, record or not, so the first row ends at
    // 104.
    EXPECT_EQ(user->coin, 100 + c.coin);
    EXPECT_EQ(result->lb_score->text(), std::to_string(c.score));
    EXPECT_EQ(result->lb_best_score->text(), std::to_string(c.new_best));
    // Nobody is signed in here, so no board answers and the dash stays.
    EXPECT_EQ(result->lb_rank->text(), "-");
    std::vector<std::string> points = SavePoints();
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was saved.
    ASSERT_FALSE(points.empty());
    EXPECT_EQ(points.back(), "empty");
    // The presenter is global and holds a reference to the local counter, so it has to be cleared
    // before that counter goes out of scope.
    UserData::SetInterstitialPresenter(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Runs, GameResultTest,
                         ::testing::Values(ResultCase{1, 2, 4, false, 2},  // a new best below 3
                                                                           // is not a record
                                           ResultCase{2, 3, 1, true, 3},
                                           ResultCase{5, 3, 2, false, 5},
                                           ResultCase{0, 0, 0, false, 0}),
                         [](const auto& info) {
                             // Gives names such as best2score3. Test names must be unique within
                             // the suite, so two rows with the same best and score would clash
                             // even if their coins differ.
                             return "best" + std::to_string(info.param.best) + "score" +
                                    std::to_string(info.param.score);
                         });

// The first opening pays 5 onto 10. A second payment would make 20, so 15 shows that reopening
// adds nothing.
TEST_F(GamePopupsTest, ResultPaysTheRunOnceEvenIfOpenedAgain) {
    UserData::Instance()->coin = 10;
    GameConfig::coin = 5;
    OpenResult();
    result->Close();
    OpenResult();
    EXPECT_EQ(UserData::Instance()->coin, 15);
}

TEST_F(GamePopupsTest, MainSavesTheScoreAndRetryReloadsTheGame) {
    OpenResult();
    Tap(result->btn_main);
    EXPECT_EQ(SavePoints().back(), "SaveScore");

    Tap(result->btn_retry);
    // The loader drops its loaded flag during the tap itself, while the new scene is there only
    // after the next frame.
    EXPECT_FALSE(loader->isLoaded);
    Frames(1);
    EXPECT_EQ(engine::SceneManager::Current(), "SceneGame");
    EXPECT_NE(engine::GameObject::Find("FreshGame"), nullptr);
}

// Answers are handed to the popup directly, without a service. The 7 comes before opening and must
// leave no trace, 0 means no rank and keeps the dash, and 42 is shown as it is.
TEST_F(GamePopupsTest, RankShowsOnlyAPositiveRankWhileTheResultIsUp) {
    result->OnRankAnswer(7);  // not open yet
    OpenResult();
    EXPECT_EQ(result->lb_rank->text(), "-");
    result->OnRankAnswer(0);
    EXPECT_EQ(result->lb_rank->text(), "-");
    result->OnRankAnswer(42);
    EXPECT_EQ(result->lb_rank->text(), "42");
}

TEST_F(GamePopupsTest, AchievementsFollowTheBestScore) {
    using Kind = Zelm_Platform::ACHIEVEMENT_KIND;
    // A score under 10 already earns the first achievement. Passing 10 and 20 adds one each, so 25
    // earns three, and a score of 500 gains nothing beyond the one for 100 points.
    EXPECT_EQ(PopupGameResult::AchievementsFor(9),
              (std::vector<Kind>{Kind::achievement_meet_the_universe}));
    EXPECT_EQ(PopupGameResult::AchievementsFor(25),
              (std::vector<Kind>{Kind::achievement_meet_the_universe,
                                 Kind::achievement_10_points_achieved,
                                 Kind::achievement_20_points_achieved}));
    EXPECT_EQ(PopupGameResult::AchievementsFor(500).size(), 11u);
    EXPECT_EQ(PopupGameResult::AchievementsFor(500).back(), Kind::achievement_100_points_achieved);

    // Every one is reported to the game service at game over.
    engine::GameObject::Create("Zelm_Platform")->AddComponent<Zelm_Platform>();
    // The score must be set before opening, because the popup reports achievements as it settles
    // the run. A 12 earns two, and the comparison below covers their order as well as their names.
    GameConfig::score = 12;
    OpenResult();
    std::vector<std::string> sent;
    for (auto& e : Events("achievement")) sent.push_back(e["kind"]);
    std::vector<std::string> earned;
    for (Kind kind : PopupGameResult::AchievementsFor(12)) earned.push_back(EnumValueName(kind));
    EXPECT_EQ(sent, earned);
}

// Opening and closing drive ActionPause with true and false. The buttons do not close the popup
// themselves: they send a request, and time runs again only when something calls Close.
TEST_F(GamePopupsTest, PauseStopsTimeWhileOpenAndItsButtonsAskTheController) {
    std::vector<bool> pauses;
    int outs = 0;
    pause->ActionPause = [&](bool p) { pauses.push_back(p); };
    pause->ActionOut = [&] { ++outs; };

    pause->Open();
    EXPECT_EQ(pauses, (std::vector<bool>{true}));
    Frames(1);
    Tap(pause->btn_continue);
    ASSERT_EQ(listener->closed.size(), 1u);
    EXPECT_EQ(listener->closed[0], pause);
    EXPECT_EQ(outs, 0);
    pause->Close();  // what the controller does with the request
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));

    pause->Open();
    Frames(1);
    Tap(pause->btn_out);
    // The list still holds the request from the continue button, so this tap adds the second. The
    // out button asks to close and also calls ActionOut.
    EXPECT_EQ(listener->closed.size(), 2u);
    EXPECT_EQ(outs, 1);
}

TEST_F(GamePopupsTest, GuideShowsTheChosenCharactersThirdFrame) {
    auto* guide = engine::GameObject::Create("guide")->AddComponent<GuideUI>();
    // The guide is created bare, without the scene's builder, so its sprite has to be attached
    // before SetKind can change it.
    guide->spr_char =
        engine::GameObject::Create("spr_char", guide->gameObject())->AddComponent<ui::Sprite>();
    guide->SetKind(CharBody::KIND::char_7);
    // Frame names count from 0, so the suffix 2 is the third frame.
    EXPECT_EQ(guide->spr_char->spriteName(), "char_7_fly_2");
    EXPECT_EQ(guide->spr_char->width, 128);
}

}  // namespace

namespace {

// The result popup against the service core: the wrapper signed in, the consent given.
class GameResultOnlineTest : public GamePopupsTest {
protected:
    // The order matters: the service exists before the client that talks to it, the client is set
    // before the manager that uses it, and the login comes last, followed by frames in which its
    // answer can arrive.
    void SetUp() override {
        GamePopupsTest::SetUp();
        PlayFabCenter::ResetForTests();
        service = test_support::OpenEmbeddedService(dir_, /*plain_best=*/true);
        PlayFabBase::SetClient(std::make_shared<backend::client::Client>(
            backend::client::MakeServiceTransport(service), true));
        auto& world = engine::World::Get();
        world.BeginBuild();
        auto* manager =
            engine::GameObject::Create("PlayFabManager")->AddComponent<PlayFabManager>();
        manager->linkList = std::vector<PlayFabBase::PlayFabLink>{
            {PlayFabBase::SERVER::REAL, dorvik::server::kGameTitleId}};
        world.EndBuild();
        manager->Login();
        Frames(5);
        ASSERT_TRUE(manager->IsLogin());
        UserData::Instance()->is_privacy = true;
    }
    void TearDown() override {
        engine::World::Reset();  // the wrapper goes before its client
        // The client's transport was made from the service, so the client is let go first and the
        // service after it.
        PlayFabBase::SetClient(nullptr);
        service.reset();
        PlayFabCenter::ResetForTests();
        GamePopupsTest::TearDown();
    }
    // Someone else on the board with that best score.
    void Rival(const std::string& id, int score) { test_support::AddRival(*service, id, score); }
    // The player's own run on the board, as the service posts it once it flew the run again
    // (the run's record went when the run ended, before the popup).
    void OwnRunOnTheBoard(int score) {
        // Posting under the signed-in player's own id makes the row theirs, where Rival adds
        // somebody else's.
        test_support::AddRival(*service, PlayFabBase::CustomId(), score);
    }
    std::shared_ptr<dorvik::server::Service> service;
};

}  // namespace

TEST_F(GameResultOnlineTest, TheWorldsNumberOneSeesTheRank) {
    GameConfig::score = 16;
    OwnRunOnTheBoard(16);
    OpenResult();
    EXPECT_EQ(result->lb_rank->text(), "-");  // until the board answers
    Frames(10);
    EXPECT_EQ(result->lb_rank->text(), "1");
}

TEST_F(GameResultOnlineTest, ARankBehindOthersComesFromTheBoard) {
    // Two of the three rivals, 40 and 30, are above the player's 16 and one is below, which makes
    // the player third.
    for (int score : {40, 30, 5}) Rival("rival-" + std::to_string(score), score);
    GameConfig::score = 16;
    OwnRunOnTheBoard(16);
    OpenResult();
    Frames(10);
    EXPECT_EQ(result->lb_rank->text(), "3");
}

TEST_F(GameResultOnlineTest, AnAnswerAfterThePlayerLeftChangesNothing) {
    GameConfig::score = 16;
    OpenResult();
    // The popup closes before any frame has run since the request, so the answer finds it already
    // closed.
    result->Close();
    Frames(10);
    EXPECT_EQ(result->lb_rank->text(), "-");
}

TEST_F(GameResultOnlineTest, ASlowerRunKeepsItsScoreOffTheWorldBoardAndSaysSo) {
    using nlohmann::json;
    // The board as another player's game reads it: the values by player.
    auto board = [this] {
        // Sends a command straight to the service, past the game's client, so the board is read
        // independently of the signed-in player.
        auto call = [this](const std::string& c, const json& body, const std::string& ticket) {
            dorvik::server::Request r{c, body.dump(), ticket, "application/json", ""};
            return json::parse(service->Handle(r).body);
        };
        // The login needs no ticket and creates the watcher's account. The ticket it returns is
        // what the board request below carries.
        const std::string ticket = call("LoginWithCustomID",
                                        {{"TitleId", dorvik::server::kGameTitleId},
                                         {"CustomId", "watcher"},
                                         {"CreateAccount", true}},
                                        "")["data"]["SessionTicket"];
        std::map<std::string, int> values;
        const json page = call(
            "GetLeaderboard",
            {{"StatisticName", "TopScore"}, {"StartPosition", 0}, {"MaxResultsCount", 10}}, ticket);
        for (const json& row : page["data"]["Leaderboard"])
            values[row["PlayFabId"]] = row["StatValue"];
        return values;
    };
    comfort::SetGameSpeed(80);
    GameConfig::score = 8;
    OpenResult();
    Frames(10);
    const auto values = board();
    // The player's id must be missing altogether: a row with a lower value would also be wrong.
    EXPECT_EQ(values.count(PlayFabBase::PlayFabId()), 0u);
    EXPECT_EQ(UserData::Instance()->best_score, 8);  // the player's own best still counts
    ASSERT_TRUE(result->lb_off_board->gameObject()->activeSelf());
    // The note names the speed the run was flown at, so the player can see why the score is not on
    // the board.
    EXPECT_NE(result->lb_off_board->text().find("80%"), std::string::npos);
    EXPECT_EQ(result->lb_rank->text(), "-");
}

TEST_F(GameResultOnlineTest, ARunTheServiceRefusesSaysWhyAndLeavesTheBoard) {
    GameConfig::score = 16;
    // Here the popup is already up when the refusal arrives, so the note has to appear on an open
    // popup.
    OpenResult();
    Frames(10);
    // A damaged record, through the service's own check (this test program registers no
    // flight rules: then every run is refused, for want of a checker).
    PlayFabBase::Instance()->SubmitRun("AAAAAAAA", "");
    Frames(10);
    const auto refused = Events("run_refused");
    ASSERT_EQ(refused.size(), 1u);
    const std::string reason = refused[0]["reason"];
    EXPECT_TRUE(reason == "Damaged" || reason == "NoChecker") << reason;
    ASSERT_TRUE(result->lb_off_board->gameObject()->activeSelf());
    // The reason is looked for in brackets and taken from the event, so the note and the trace
    // must agree whichever of the two reasons came.
    EXPECT_NE(result->lb_off_board->text().find("(" + reason + ")"), std::string::npos)
        << result->lb_off_board->text();
    EXPECT_EQ(result->lb_rank->text(), "-");
}

// The counterpart of the slower and refused runs: the note stays hidden and the rank is shown.
TEST_F(GameResultOnlineTest, AFullSpeedRunSaysNothingAboutTheBoard) {
    GameConfig::score = 16;
    OwnRunOnTheBoard(16);
    OpenResult();
    Frames(10);
    EXPECT_FALSE(result->lb_off_board->gameObject()->activeSelf());
    EXPECT_EQ(result->lb_rank->text(), "1");
}

// A whole run of the game scene against the embedded service, whose answer to the run's check
// comes before the result popup opens: the popup says what the answer said, not "to be checked".
class CheckedRunTest : public FlightTest {
protected:
    // The client is set here but nobody signs in yet: the test loads the game scene first and then
    // calls SignIn.
    void SetUp() override {
        FlightTest::SetUp();
        EventManager::ResetForTests();
        PlayFabCenter::ResetForTests();
        service = test_support::OpenEmbeddedService(dir_);
        PlayFabBase::SetClient(std::make_shared<backend::client::Client>(
            backend::client::MakeServiceTransport(service), true));
    }
    void TearDown() override {
        engine::World::Reset();  // the wrapper goes before its client
        PlayFabBase::SetClient(nullptr);
        service.reset();
        PlayFabCenter::ResetForTests();
        FlightTest::TearDown();
    }
    // Signed in from inside the game scene, as the lobby leaves the wrapper to it.
    void SignIn() {
        world().BeginBuild();
        auto* manager =
            engine::GameObject::Create("PlayFabManager")->AddComponent<PlayFabManager>();
        manager->linkList = std::vector<PlayFabBase::PlayFabLink>{
            {PlayFabBase::SERVER::REAL, dorvik::server::kGameTitleId}};
        world().EndBuild();
        manager->Login();
        Frames(5);
        ASSERT_TRUE(manager->IsLogin());
        UserData::Instance()->is_privacy = true;
    }
    std::shared_ptr<dorvik::server::Service> service;
};

TEST_F(CheckedRunTest, AnAnswerBeforeThePopupOpensIsWhatThePopupSays) {
    OpenTrace();
    engine::Random::SetSeed(7919);
    // A failed ASSERT inside a helper returns from that helper alone. This wrapper ends the test
    // too, so nothing below uses a null manager.
    ASSERT_NO_FATAL_FAILURE(LoadGame());
    ASSERT_NO_FATAL_FAILURE(SignIn());
    TapJump();
    engine::Automation::SetAutopilot(true);
    // The loop ends early if the run does. Otherwise the autopilot lets go after 900 frames and
    // the flyer is left to fall.
    for (int i = 0; i < 900 && GameConfig::is_play; ++i) Frames(1);
    engine::Automation::SetAutopilot(false);
    // The list is indexed by the popup enum, and the cast is unchecked, so this slot must hold the
    // result popup.
    auto* result = static_cast<PopupGameResult*>(
        gm->popupList[static_cast<int>(GameManager::POPUP_LIST::Popup_GameResult)]);
    for (int i = 0; i < 2000 && !result->isActive(); ++i) Frames(1);
    ASSERT_TRUE(result->isActive());
    Frames(2);
    ASSERT_GT(GameConfig::score, 0);
    ASSERT_TRUE(RunTape::LastRunSent());
    // The check's answer came first, and it took the run.
    int64_t answered = -1, opened = -1;
    // The first script answer and the last opening of the popup are kept. If the popup never
    // opened, opened stays -1 and the comparison below fails as it should.
    for (const auto& e : game_.Events()) {
        if (e["ev"] == "backend_response" && e["call"] == "ExecuteCloudScript" && answered < 0)
            answered = e["frame"];
        if (e["ev"] == "popup_open" && e["name"] == "Popup_GameResult") opened = e["frame"];
    }
    ASSERT_GE(answered, 0);
    // Without this order the test would prove nothing new, since an answer after the opening takes
    // the path the other online tests cover.
    ASSERT_LT(answered, opened);
    EXPECT_TRUE(game_.Events("run_refused").empty());
    EXPECT_FALSE(result->lb_off_board->gameObject()->activeSelf()) << result->lb_off_board->text();
}
