// Statistic uploads, the leaderboard cache and the player's own rank, and PlayFabRanking's
// one-player-at-a-time load.
#include "backend/play_fab_pending.h"
#include "backend/play_fab_ranking.h"
#include "backend_fixture.h"

namespace backend_test {
namespace {

using E = PlayFabBase::RESPONSE_EVENT;
using KIND = LeaderBoardEntryData::KIND;

json Rows(std::vector<std::pair<std::string, int>> ids_from) {
    json list = json::array();
    for (auto& [id, pos] : ids_from)
        list.push_back({{"PlayFabId", id}, {"StatValue", 100 - pos}, {"Position", pos}});
    return list;
}

class LeaderboardTest : public BackendTest {
protected:
    void SetUp() override {
        BackendTest::SetUp();
        service = std::make_shared<ScriptedService>();
        service->handlers["LoginWithCustomID"] = [](const json&) { return LoginOk("ME"); };
        // Top pages and around-player pages answer from what the test put here.
        service->handlers["GetLeaderboard"] = [this](const json& b) {
            std::lock_guard lock(mutex);
            return Ok({{"Leaderboard", top[b["StatisticName"].get<std::string>() + "@" +
                                           std::to_string(b["StartPosition"].get<int>())]}});
        };
        service->handlers["GetLeaderboardAroundPlayer"] = [this](const json& b) {
            std::lock_guard lock(mutex);
            return Ok({{"Leaderboard", around[b["StatisticName"].get<std::string>()]}});
        };
        m = Start(service);
        SignIn(m);
    }
    std::shared_ptr<ScriptedService> service;
    std::mutex mutex;
    std::map<std::string, json> top, around;
    PlayFabManager* m = nullptr;
};

TEST_F(LeaderboardTest, PagesAreKeyedByStatisticAndKindAndTheLastAnswerWins) {
    top["TopScore@1"] = Rows({{"B", 1}, {"C", 2}});
    top["TopScore@0"] = Rows({{"A", 0}, {"B", 1}});
    Hear<E::GetLeaderBoard>();
    m->RequestGetLeaderboard("TopScore", 1, 100);
    m->RequestGetLeaderboard("TopScore", 0, 100);
    Settle();
    ASSERT_EQ(PlayFabCenter::leaderboards.size(), 1u);
    const auto& page = PlayFabCenter::leaderboards[0];
    EXPECT_EQ(page.kind, KIND::GLOBAL);
    EXPECT_TRUE(page.isUpdate);
    ASSERT_EQ(page.list.size(), 2u);
    EXPECT_EQ(page.list[0].PlayFabId, "A") << "the later answer's rows";
    EXPECT_EQ(listener_->heard.size(), 2u);
}

TEST_F(LeaderboardTest, MyRankLooksAtTheTopPageThenTheAroundPageOfTheSameStatistic) {
    struct Case {
        const char* what;
        json top_score, around_score, around_coin;
        int rank;
    };
    const Case cases[] = {
        {"nothing cached", nullptr, nullptr, nullptr, -1},
        {"on the top page", Rows({{"X", 1}, {"ME", 2}}), nullptr, nullptr, 3},
        {"first place is not on a page from 1; the around page has it", Rows({{"X", 1}}),
         Rows({{"ME", 0}}), nullptr, 1},
        {"never another statistic's page", Rows({{"X", 1}}), nullptr, Rows({{"ME", 4}}), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayFabCenter::ResetForTests();
        {
            std::lock_guard lock(mutex);
            top["TopScore@1"] = c.top_score;
            around["TopScore"] = c.around_score;
            around["Coin"] = c.around_coin;
        }
        if (!c.top_score.is_null()) m->RequestGetLeaderboard("TopScore", 1, 100);
        if (!c.around_score.is_null()) m->RequestGetLeaderboardAroundPlayer("TopScore", 1);
        if (!c.around_coin.is_null()) m->RequestGetLeaderboardAroundPlayer("Coin", 1);
        Settle();
        EXPECT_EQ(PlayFabCenter::GetMyRank("TopScore"), c.rank);
        EXPECT_EQ(PlayFabCenter::GetMyRankEntry("TopScore").has_value(), c.rank > 0);
    }
}

TEST_F(LeaderboardTest, AnswerWithoutRowsCachesNothingAndSaysNothing) {
    service->handlers["GetLeaderboard"] = [](const json&) { return Ok({{"Version", 1}}); };
    Hear<E::GetLeaderBoard>();
    m->RequestGetLeaderboard("TopScore", 0, 10);
    Settle();
    EXPECT_TRUE(PlayFabCenter::leaderboards.empty());
    EXPECT_TRUE(listener_->heard.empty());
}

TEST_F(LeaderboardTest, UploadSendsOneStatisticAndAnnouncesItsRecord) {
    struct Heard : engine::Component {
        std::vector<PlayFabPlayerStatistics> got;
        void On(const PlayFabPlayerStatistics& s) { got.push_back(s); }
    };
    auto* heard = listener_->gameObject()->AddComponent<Heard>();
    EventManager::AddListener(E::UpdatePlayerStatistics, heard, &Heard::On);
    m->RequestUpdatePlayerStatistics(PlayFabPlayerStatistics("", "TopScore", 42));
    Settle();
    auto calls = service->Calls("UpdatePlayerStatistics");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].body,
              json::parse(R"({"Statistics":[{"StatisticName":"TopScore","Value":42}]})"));
    ASSERT_EQ(heard->got.size(), 1u);
    EXPECT_EQ(heard->got[0].key, "TopScore");
    EXPECT_EQ(heard->got[0].score, 42);
}

TEST_F(LeaderboardTest, RankingLoadsEachListedPlayerInTurn) {
    top["TopScore@0"] = Rows({{"P1", 0}, {"P2", 1}, {"P3", 2}});
    service->handlers["GetUserData"] = [](const json& b) {
        const std::string id = b["PlayFabId"];
        json data = json::object();
        if (id != "P2") data["SAVEDATA"] = {{"Value", "save of " + id}};
        return Ok({{"Data", data}});
    };
    auto* ranking = listener_->gameObject()->AddComponent<PlayFabRanking>();
    int finished = 0;
    ranking->ActionFinishLoad = [&] { ++finished; };
    engine::World::Get().Tick(1 / 60.f);  // Start registers the listeners
    ranking->RequestLoad("TopScore", 100);
    for (int i = 0; i < 120 && finished == 0; ++i) engine::World::Get().Tick(1 / 60.f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(ranking->is_data_loading);
    EXPECT_EQ(ranking->rank_dic.size(), 2u) << "a player without SAVEDATA gets no entry";
    EXPECT_EQ(ranking->rank_dic["P3"], "save of P3");
    auto reads = service->Calls("GetUserData");
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].body["Keys"], json::array({"SAVEDATA"}));
    EXPECT_EQ(reads[2].body["PlayFabId"], "P3");
}

TEST_F(LeaderboardTest, RankingWithAnEmptyBoardEndsAtOnceAndStaysIdle) {
    top["TopScore@0"] = json::array();
    auto* ranking = listener_->gameObject()->AddComponent<PlayFabRanking>();
    bool called = false;
    ranking->ActionFinishLoad = ranking->ActionFailLoad = [&] { called = true; };
    engine::World::Get().Tick(1 / 60.f);
    ranking->RequestLoad("TopScore", 100);
    Settle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(ranking->is_data_loading);
    EXPECT_TRUE(service->Calls("GetUserData").empty());
}

}  // namespace
}  // namespace backend_test

namespace backend_test {
namespace {

// Uploads kept in the data folder until the service takes them.
class PendingUploadTest : public LeaderboardTest {
protected:
    void SetUp() override {
        LeaderboardTest::SetUp();
        engine::Application::SetDataDir(dir_);
        PlayFabPending::ResetForTests();
        service->handlers["UpdatePlayerStatistics"] = [this](const json&) {
            return answer ? answer() : Ok();
        };
    }
    void TearDown() override {
        PlayFabPending::ResetForTests();
        engine::Application::SetDataDir({});
        LeaderboardTest::TearDown();
    }
    // What the file says, read afresh.
    std::map<std::string, int32_t> OnDisk() {
        PlayFabPending::ResetForTests();
        return PlayFabPending::Scores();
    }
    std::vector<int> Sent(const std::string& statistic) {
        std::vector<int> out;
        for (auto& c : service->Calls("UpdatePlayerStatistics"))
            if (c.body["Statistics"][0]["StatisticName"] == statistic)
                out.push_back(c.body["Statistics"][0]["Value"].get<int>());
        return out;
    }
    void Upload(const std::string& statistic, int value) {
        m->RequestUpdatePlayerStatistics(PlayFabPlayerStatistics("", statistic, value));
    }
    std::function<Response()> answer;
};

TEST_F(PendingUploadTest, ScoresSignedOutWaitInTheDataFolderForTheNextLogin) {
    m->SetIsLogin(false);
    Upload("TopScore", 16);
    Upload("TopScore", 9);  // the board keeps the highest: so does the list
    Upload("Coin", 240);
    Upload("Coin", 230);  // a balance: the last one
    Settle();
    EXPECT_TRUE(service->Calls("UpdatePlayerStatistics").empty());
    EXPECT_EQ(OnDisk(), (std::map<std::string, int32_t>{{"Coin", 230}, {"TopScore", 16}}));

    SignIn(m);
    Settle();
    EXPECT_EQ(Sent("TopScore"), std::vector<int>{16});
    EXPECT_EQ(Sent("Coin"), std::vector<int>{230});
    EXPECT_TRUE(OnDisk().empty());
}

TEST_F(PendingUploadTest, AnUnreachedUploadGoesWhenTheServiceAnswersAgain) {
    answer = [] { return Fail(503, 1123, "ServiceUnavailable"); };
    Upload("TopScore", 16);
    Settle();
    EXPECT_EQ(OnDisk(), (std::map<std::string, int32_t>{{"TopScore", 16}}));

    answer = nullptr;
    m->RequestGetTime();  // any answer says the service is back
    Settle();
    EXPECT_EQ(Sent("TopScore"), (std::vector<int>{16, 16}));
    EXPECT_TRUE(OnDisk().empty());
}

TEST_F(PendingUploadTest, ARefusedUploadIsNotKeptAndABadFileIsSetAside) {
    answer = [] { return Fail(400, 1000, "InvalidParams"); };
    Upload("TopScore", 16);
    Settle();
    EXPECT_TRUE(OnDisk().empty());

    std::ofstream(dir_ / PlayFabPending::kFileName) << "{\"scores\": [1, 2";
    EXPECT_TRUE(OnDisk().empty());
    bool kept_aside = false;
    for (auto& f : std::filesystem::directory_iterator(dir_))
        kept_aside |= f.path().filename().string().rfind("pending_upload.json.corrupt", 0) == 0;
    EXPECT_TRUE(kept_aside);
}

}  // namespace
}  // namespace backend_test
