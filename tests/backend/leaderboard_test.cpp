// Statistic uploads, the leaderboard cache and the player's own rank, and PlayFabRanking's
// one-player-at-a-time load.
#include <fmt/format.h>

#include "backend/play_fab_pending.h"
#include "backend/play_fab_ranking.h"
#include "backend_fixture.h"

namespace backend_test {
namespace {

using E = PlayFabBase::RESPONSE_EVENT;
using KIND = LeaderBoardEntryData::KIND;

// Builds leaderboard rows in the order given. StatValue is 100 less the position, so position 1
// gives 99. Positions count from 0, so the player at position 2 holds rank 3.
json Rows(std::vector<std::pair<std::string, int>> ids_from) {
    json list = json::array();
    for (auto& [id, pos] : ids_from)
        list.push_back({{"PlayFabId", id}, {"StatValue", 100 - pos}, {"Position", pos}});
    return list;
}

// Signs a manager in to a scripted service whose leaderboard answers come from two maps. A test
// fills the maps first and then sends its request. The upload and run fixtures further down build
// on this one and add handlers of their own.
class LeaderboardTest : public BackendTest {
protected:
    // The login handler has to be in place before SignIn, which needs its answer. The leaderboard
    // handlers capture this and read the maps at each call, so a test can change the pages after
    // sign-in.
    void SetUp() override {
        BackendTest::SetUp();
        service = std::make_shared<ScriptedService>();
        service->handlers["LoginWithCustomID"] = [](const json&) { return LoginOk("ME"); };
        // Top pages and around-player pages answer from what the test put here.
        service->handlers["GetLeaderboard"] = [this](const json& b) {
            // Even a lookup can change the map: operator[] adds a null entry for a key that was
            // not set. The lock therefore covers the whole read. A request for TopScore from
            // position 1 looks up "TopScore@1".
            std::lock_guard lock(mutex);
            return Ok({{"Leaderboard", top[b["StatisticName"].get<std::string>() + "@" +
                                           std::to_string(b["StartPosition"].get<int>())]}});
        };
        service->handlers["GetLeaderboardAroundPlayer"] = [this](const json& b) {
            // Around pages are keyed by the statistic alone, so the number of rows asked for has
            // no effect on the scripted answer.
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

// Both requests ask for the same statistic and kind but start at different positions. One page
// remains, holding A and B from the second answer, so rows are replaced and not merged. Each
// answer is still announced, hence two events for one cached page.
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

// A rank is the row's Position plus one, or -1 when no cached page of that statistic lists the
// player. ME at position 2 on the top page gives 3, and ME at position 0 on the around page gives
// 1. ME at position 4 on the Coin page leaves the TopScore rank at -1.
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
        // Pages cached by an earlier case would otherwise still answer GetMyRank, and the last
        // case would find ME on the TopScore around page of the case before it.
        PlayFabCenter::ResetForTests();
        {
            std::lock_guard lock(mutex);
            top["TopScore@1"] = c.top_score;
            around["TopScore"] = c.around_score;
            around["Coin"] = c.around_coin;
        }
        // A null page means that its request is not sent at all, so the page is missing from the
        // cache, not cached as empty.
        if (!c.top_score.is_null()) m->RequestGetLeaderboard("TopScore", 1, 100);
        if (!c.around_score.is_null()) m->RequestGetLeaderboardAroundPlayer("TopScore", 1);
        if (!c.around_coin.is_null()) m->RequestGetLeaderboardAroundPlayer("Coin", 1);
        Settle();
        EXPECT_EQ(PlayFabCenter::GetMyRank("TopScore"), c.rank);
        EXPECT_EQ(PlayFabCenter::GetMyRankEntry("TopScore").has_value(), c.rank > 0);
    }
}

TEST_F(LeaderboardTest, AnswerWithoutRowsCachesNothingAndSaysNothing) {
    // Replaces the handler from SetUp with an answer that succeeds but has no Leaderboard field.
    // Such an answer must leave the cache empty and raise no event.
    service->handlers["GetLeaderboard"] = [](const json&) { return Ok({{"Version", 1}}); };
    Hear<E::GetLeaderBoard>();
    m->RequestGetLeaderboard("TopScore", 0, 10);
    Settle();
    EXPECT_TRUE(PlayFabCenter::leaderboards.empty());
    EXPECT_TRUE(listener_->heard.empty());
}

TEST_F(LeaderboardTest, UploadSendsOneStatisticAndAnnouncesItsRecord) {
    // Keeps the whole statistics object that the event carries, so that its key and score can both
    // be compared with what was uploaded.
    struct Heard : engine::Component {
        std::vector<PlayFabPlayerStatistics> got;
        void On(const PlayFabPlayerStatistics& s) { got.push_back(s); }
    };
    auto* heard = listener_->gameObject()->AddComponent<Heard>();
    EventManager::AddListener(E::UpdatePlayerStatistics, heard, &Heard::On);
    m->RequestUpdatePlayerStatistics(PlayFabPlayerStatistics("", "Coin", 42));
    // The best-score board takes only checked runs: a plain number for it is never sent.
    m->RequestUpdatePlayerStatistics(PlayFabPlayerStatistics("", "TopScore", 42));
    Settle();
    auto calls = service->Calls("UpdatePlayerStatistics");
    ASSERT_EQ(calls.size(), 1u);
    // Compares the entire body, so an extra field or a second statistic in the same call would
    // fail here too.
    EXPECT_EQ(calls[0].body,
              json::parse(R"({"Statistics":[{"StatisticName":"Coin","Value":42}]})"));
    ASSERT_EQ(heard->got.size(), 1u);
    EXPECT_EQ(heard->got[0].key, "Coin");
    EXPECT_EQ(heard->got[0].score, 42);
}

// The board names three players, and their saves are then read in board order. P2 has no SAVEDATA,
// which must not stop the load: there are three reads but only two entries, and P3 is still
// reached.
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
    // Ticks until the finish callback has run, for at most 120 frames or two seconds of game time.
    // A load that never ends then fails the check below and does not hang the test.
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
    // Both callbacks share one lambda, so the flag shows whether either was called. An empty board
    // counts as neither a finished nor a failed load.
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
    // Runs after the base SetUp, which creates the service that the handler is added to. The reset
    // drops scores held in memory from an earlier test. The handler looks at answer on each call,
    // so a test can switch between failure and success midway; unset means success.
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
        // Scores would otherwise come from memory, and the test could not tell whether they had
        // reached the file.
        PlayFabPending::ResetForTests();
        return PlayFabPending::Scores();
    }
    std::vector<int> Sent(const std::string& statistic) {
        std::vector<int> out;
        // Looks only at the first statistic of each call, which is enough because an upload
        // carries one. Failed attempts are listed too, since the service records the call whatever
        // it answers.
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
    // A best score kept by an older version (the list keeps the highest)...
    PlayFabPending::Keep("TopScore", 16);
    // Goes straight to the list because the manager does not send or keep a plain TopScore number.
    // The lower 9 leaves 16 in place, whereas for Coin the later 230 replaces the higher 240.
    PlayFabPending::Keep("TopScore", 9);
    Upload("Coin", 240);
    Upload("Coin", 230);  // a balance: the last one
    Settle();
    EXPECT_TRUE(service->Calls("UpdatePlayerStatistics").empty());
    EXPECT_EQ(OnDisk(), (std::map<std::string, int32_t>{{"Coin", 230}, {"TopScore", 16}}));

    SignIn(m);
    Settle();
    EXPECT_EQ(Sent("Coin"), std::vector<int>{230});
    // ...is dropped, not sent: that board takes only checked runs.
    EXPECT_TRUE(Sent("TopScore").empty());
    EXPECT_TRUE(OnDisk().empty());
}

TEST_F(PendingUploadTest, AnUnreachedUploadGoesWhenTheServiceAnswersAgain) {
    answer = [] { return Fail(503, 1123, "ServiceUnavailable"); };
    Upload("Coin", 16);
    Settle();
    EXPECT_EQ(OnDisk(), (std::map<std::string, int32_t>{{"Coin", 16}}));

    // The outage has to end before the next request, because its answer sets off the resend, which
    // would otherwise meet the 503 again.
    answer = nullptr;
    m->RequestGetTime();  // any answer says the service is back
    Settle();
    // The first 16 is the attempt that got the 503, the second is the resend.
    EXPECT_EQ(Sent("Coin"), (std::vector<int>{16, 16}));
    EXPECT_TRUE(OnDisk().empty());
}

TEST_F(PendingUploadTest, ARefusedUploadIsNotKeptAndABadFileIsSetAside) {
    // With a 400 the service has answered and turned the upload down, so sending the same value
    // again would gain nothing. Only uploads that were not dealt with, as with the 503 above, stay
    // on disk.
    answer = [] { return Fail(400, 1000, "InvalidParams"); };
    Upload("Coin", 16);
    Settle();
    EXPECT_TRUE(OnDisk().empty());

    // The JSON is cut off in the middle. Reading it must give an empty list, and the file must
    // survive under a new name; the check matches only the start of that name, so a suffix may
    // follow.
    std::ofstream(dir_ / PlayFabPending::kFileName) << "{\"scores\": [1, 2";
    EXPECT_TRUE(OnDisk().empty());
    bool kept_aside = false;
    for (auto& f : std::filesystem::directory_iterator(dir_))
        kept_aside |= f.path().filename().string().rfind("pending_upload.json.corrupt", 0) == 0;
    EXPECT_TRUE(kept_aside);
}

}  // namespace
}  // namespace backend_test

namespace backend_test {
namespace {

// Runs for the verified boards: kept in the data folder until the service has checked them.
class PendingRunTest : public LeaderboardTest {
protected:
    // Without an answer from the test, each run is accepted with a score of 12. As with uploads,
    // answer is read at call time and can be changed between submissions.
    void SetUp() override {
        LeaderboardTest::SetUp();
        engine::Application::SetDataDir(dir_);
        service->handlers["ExecuteCloudScript"] = [this](const json&) {
            return answer ? answer()
                          : Ok({{"FunctionName", "submitRun"},
                                {"FunctionResult", {{"Accepted", true}, {"Score", 12}}}});
        };
    }
    void TearDown() override {
        engine::Application::SetDataDir({});
        LeaderboardTest::TearDown();
    }
    // A refusal arrives as a successful request: the verdict is in Accepted inside the function
    // result, so the status alone does not tell whether a run counted.
    static Response Refused(const std::string& reason) {
        return Ok(
            {{"FunctionName", "submitRun"},
             {"FunctionResult", {{"Accepted", false}, {"Reason", reason}, {"Message", "not so"}}}});
    }
    std::filesystem::path Folder() const { return dir_ / PendingRuns::kFolder; }
    // The records sent, in order, with their day ("" for none).
    std::vector<std::pair<std::string, std::string>> Sent() {
        std::vector<std::pair<std::string, std::string>> out;
        for (auto& c : service->Calls("ExecuteCloudScript")) {
            EXPECT_EQ(c.body["FunctionName"], "submitRun");
            const json& p = c.body["FunctionParameter"];
            // An absent Day and an empty one both come out as "", so this helper does not tell
            // them apart.
            out.emplace_back(p["Record"], p.value("Day", ""));
        }
        return out;
    }
    std::vector<std::string> Waiting() {
        std::vector<std::string> out;
        for (auto& r : PendingRuns::Waiting()) out.push_back(r.record);
        return out;
    }
    std::function<Response()> answer;
};

// Both runs wait in the folder while signed out, and the login sends them in the order flown. A
// run stays in the folder until it is answered, so the time request checks that a run already on
// its way is not picked up a second time.
TEST_F(PendingRunTest, RunsFlownSignedOutGoOnceAtTheNextLogin) {
    m->SetIsLogin(false);
    m->SubmitRun("AAAA", "");
    m->SubmitRun("BBBB", "2026-12-24");
    Settle();
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(Waiting(), (std::vector<std::string>{"AAAA", "BBBB"})) << "oldest first";

    SignIn(m);
    m->RequestGetTime();  // another answer while they travel sends nothing twice
    Settle();
    using P = std::pair<std::string, std::string>;
    EXPECT_EQ(Sent(), (std::vector<P>{{"AAAA", ""}, {"BBBB", "2026-12-24"}}));
    EXPECT_TRUE(Waiting().empty()) << "answered: gone";
    EXPECT_EQ(Events("run_resent").size(), 2u);
    EXPECT_TRUE(Events("run_refused").empty());
}

// A run is dropped once the service has judged it, whether accepted, refused, failed in the
// function or rejected with a 400. It is kept after a 503, 401 or 429, which say nothing about the
// run itself, and then no refusal is traced.
TEST_F(PendingRunTest, AnsweredRunsGoAndUnreachedOnesWaitForTheService) {
    struct Case {
        const char* what;
        std::function<Response()> answer;
        bool kept;
        const char* refused;  // the reason traced, or nullptr
    };
    const Case cases[] = {
        {"accepted", nullptr, false, nullptr},
        {"refused with a reason", [] { return Refused("Differs"); }, false, "Differs"},
        {"a function error",
         [] {
             return Ok({{"FunctionName", "submitRun"},
                        {"FunctionResult", nullptr},
                        {"Error", {{"Error", "CloudScriptNotFound"}, {"Message", "no"}}}});
         },
         false, "CloudScriptNotFound"},
        {"a refused request", [] { return Fail(400, 1000, "InvalidParams"); }, false,
         "InvalidParams"},
        {"the service down", [] { return Fail(503, 1123, "ServiceUnavailable"); }, true, nullptr},
        {"the session lost", [] { return Fail(401, 1074, "NotAuthenticated"); }, true, nullptr},
        {"throttled", [] { return Fail(429, 1199, "APIClientRequestRateLimitExceeded"); }, true,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the run that a case such as the 503 leaves behind, so the count of waiting runs
        // belongs to the current case alone.
        std::filesystem::remove_all(Folder());
        // Events from earlier cases stay in the trace, so each case compares against the count
        // from before its own submission.
        const size_t refused_before = Events("run_refused").size();
        answer = c.answer;
        m->SubmitRun("CCCC", "");
        Settle();
        EXPECT_EQ(Waiting().size(), c.kept ? 1u : 0u);
        const auto refused = Events("run_refused");
        if (c.refused) {
            ASSERT_EQ(refused.size(), refused_before + 1);
            EXPECT_EQ(refused.back()["reason"], c.refused);
        } else {
            EXPECT_EQ(refused.size(), refused_before);
        }
    }
    // The service back: the run kept from the last outage goes, and is then answered.
    const size_t sent = Sent().size();
    answer = nullptr;
    m->SetIsLogin(false);
    SignIn(m);
    Settle();
    // Exactly one more call is expected: the folder was emptied before the throttled case, so only
    // that case's run is still waiting.
    EXPECT_EQ(Sent().size(), sent + 1);
    EXPECT_TRUE(Waiting().empty());
}

// Two more runs than the limit are submitted, so R000 and R001 fall out and R002 becomes the
// oldest. The padded numbers keep each record at four characters, which reads as base64; a record
// that does not is set aside, as the second half shows.
TEST_F(PendingRunTest, AtMostSoManyWaitAndABadFileIsSetAside) {
    m->SetIsLogin(false);
    for (size_t i = 0; i < PendingRuns::kMaxRuns + 2; ++i)
        m->SubmitRun(fmt::format("R{:03}", i), "");
    auto waiting = Waiting();
    ASSERT_EQ(waiting.size(), PendingRuns::kMaxRuns);
    EXPECT_EQ(waiting.front(), "R002") << "the oldest go first";
    EXPECT_EQ(waiting.back(), fmt::format("R{:03}", PendingRuns::kMaxRuns + 1));

    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    // Three different kinds of damage: JSON that is cut off, a Day that is a path and not a date,
    // and a Record that is not base64. None of them may block the good run submitted after them.
    std::ofstream(Folder() / "00000001.json") << "{\"Record\": [1, 2";
    std::ofstream(Folder() / "00000002.json") << R"({"Record":"AAAA","Day":"../../x"})";
    std::ofstream(Folder() / "00000003.json") << R"({"Record":"not base64!"})";
    m->SubmitRun("DDDD", "");
    EXPECT_EQ(Waiting(), std::vector<std::string>{"DDDD"});
    int aside = 0;
    for (auto& f : std::filesystem::directory_iterator(Folder()))
        aside += f.path().filename().string().find(".corrupt") != std::string::npos;
    EXPECT_EQ(aside, 3) << "kept aside, not lost";
    SignIn(m);
    Settle();
    // Only DDDD travels; the files set aside stay in the folder but are not sent.
    EXPECT_EQ(Sent().size(), 1u);
}

}  // namespace
}  // namespace backend_test
