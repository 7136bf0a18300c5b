// Statistics and leaderboards: aggregation per statistic, ties ordered by who reached a value
// first, the three kinds of page, and the in-memory rank structure against a plain sorted list.
#include <algorithm>
#include <map>
#include <random>
#include <thread>

#include "server/core/core_fixture.h"
#include "server/core/leaderboard.h"
#include "server/core/rank_index.h"
#include "server/core/util.h"

namespace core_test {
namespace {

using dorvik::server::Leaderboard;
using dorvik::server::RankEntry;

class Ranks : public BothStores {
protected:
    std::vector<std::pair<std::string, int>> Page(const Answer& a) {
        std::vector<std::pair<std::string, int>> rows;
        for (auto& r : a.data()["Leaderboard"]) {
            rows.push_back({r["PlayFabId"], r["StatValue"]});
            EXPECT_EQ(r["Position"].get<size_t>(), rows.size() - 1 + first_) << r.dump();
        }
        return rows;
    }
    size_t first_ = 0;
};

// The one aggregation rule, straight on each store (PostgreSQL computes it in SQL): a value
// posted over a stored one, the stored value after it, and whether it moved.
TEST_P(Ranks, EveryAggregationGivesTheSameValueOnEachStore) {
    using dorvik::server::Aggregation;
    struct Case {
        Aggregation aggregation;
        int32_t stored, posted, want;
    };
    const std::vector<Case> cases = {
        {Aggregation::Last, 10, 3, 3},
        {Aggregation::Last, 10, 10, 10},
        {Aggregation::Max, 10, 3, 10},
        {Aggregation::Max, -5, 30, 30},
        {Aggregation::Min, 10, 3, 3},
        {Aggregation::Min, -5, 30, -5},
        {Aggregation::Sum, 10, 5, 15},
        {Aggregation::Sum, 10, 0, 10},
        {Aggregation::Sum, -7, 7, 0},
        {Aggregation::Sum, INT32_MAX - 1, 5, INT32_MAX},  // clamped, never wrapped
        {Aggregation::Sum, INT32_MIN + 1, -5, INT32_MIN},
    };
    auto store = dorvik::server::OpenStore(MakeOptions().db_url);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("case " + std::to_string(i));
        const std::string id = dorvik::server::FormatPlayerId(0xA000 + i);
        ASSERT_EQ(
            store->LoginWith("custom", "agg" + std::to_string(i), true, id, "h" + id, INT64_MAX, 1)
                .player_id,
            id);
        auto first = store->UpdateStatistics(id, {{"S", c.stored, c.aggregation}}, 1);
        ASSERT_EQ(first.size(), 1u);
        EXPECT_EQ(first[0].value, c.stored);
        auto second = store->UpdateStatistics(id, {{"S", c.posted, c.aggregation}}, 2);
        ASSERT_EQ(second.size(), 1u);
        EXPECT_EQ(second[0].value, c.want);
        EXPECT_EQ(second[0].value, dorvik::server::Aggregate(c.aggregation, c.stored, c.posted));
        EXPECT_EQ(second[0].changed, c.want != c.stored);
        auto kept = store->PlayerStatistics(id);
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].value, c.want);
    }
}

TEST_P(Ranks, TopScoreKeepsTheBestAndCoinTheLast) {
    Player p = Login("a");
    SetScore(p, "TopScore", 500);
    SetScore(p, "TopScore", 120);  // a worse run must not lower the best
    SetScore(p, "Coin", 900);
    SetScore(p, "Coin", 40);
    auto board = [&](const char* stat) {
        return Call("GetLeaderboard", {{"StatisticName", stat}}, p.ticket)
            .data()["Leaderboard"][0]["StatValue"]
            .get<int>();
    };
    EXPECT_EQ(board("TopScore"), 500);
    EXPECT_EQ(board("Coin"), 40);
}

TEST_P(Ranks, TheShippedTitlesBestScoreTakesOnlyCheckedRuns) {
    Options o = MakeOptions();
    o.title_json_path = GameTitleJson();
    Open(o);
    Player p = Login("a");
    Answer plain =
        Call("UpdatePlayerStatistics",
             {{"Statistics", {{{"StatisticName", "TopScore"}, {"Value", 500}}}}}, p.ticket);
    EXPECT_EQ(plain.status, 400);
    EXPECT_NE(plain.body.dump().find("submitRun"), std::string::npos) << plain.body.dump();
    SetScore(p, "Coin", 7);  // the coin balance is the player's own: a plain number
    Answer forged =
        Call("ExecuteCloudScript",
             {{"FunctionName", "submitRun"}, {"FunctionParameter", {{"Record", "RFJVTgAAAAA="}}}},
             p.ticket);
    EXPECT_EQ(forged.data()["FunctionResult"]["Accepted"], false) << forged.body.dump();
    auto board = [&](const char* stat) {
        return Call("GetLeaderboard", {{"StatisticName", stat}}, p.ticket).data()["Leaderboard"];
    };
    EXPECT_TRUE(board("TopScore").empty());
    EXPECT_EQ(board("Coin")[0]["StatValue"], 7);
}

TEST_P(Ranks, StatisticValuesAreThirtyTwoBit) {
    Player p = Login("a");
    struct Case {
        json value;
        int status;
    } cases[] = {{2147483647, 200}, {-2147483648LL, 200}, {2147483648LL, 400},
                 {1.5, 400},        {"7", 400},           {nullptr, 400}};
    for (auto& c : cases) {
        Answer a =
            Call("UpdatePlayerStatistics",
                 {{"Statistics", {{{"StatisticName", "Coin"}, {"Value", c.value}}}}}, p.ticket);
        EXPECT_EQ(a.status, c.status) << c.value.dump();
        if (c.status == 400) {
            EXPECT_TRUE(a.body["errorDetails"].contains("Statistics[0].Value")) << a.body.dump();
        }
    }
}

TEST_P(Ranks, EqualValuesAreOrderedByWhoReachedThemFirst) {
    // Reached 300 in the order b, c, a; d is ahead with 400; e behind with 100.
    Player a = Login("a"), b = Login("b"), c = Login("c"), d = Login("d"), e = Login("e");
    SetScore(a, "TopScore", 200);
    SetScore(b, "TopScore", 300);
    SetScore(c, "TopScore", 300);
    SetScore(e, "TopScore", 100);
    SetScore(a, "TopScore", 300);
    SetScore(d, "TopScore", 400);
    SetScore(b, "TopScore", 300);  // the same value again keeps b's place
    std::vector<std::pair<std::string, int>> expected = {
        {d.id, 400}, {b.id, 300}, {c.id, 300}, {a.id, 300}, {e.id, 100}};

    EXPECT_EQ(Page(Call("GetLeaderboard", {{"StatisticName", "TopScore"}, {"MaxResultsCount", 100}},
                        a.ticket)),
              expected);
    first_ = 1;
    auto from1 = Page(Call(
        "GetLeaderboard",
        {{"StatisticName", "TopScore"}, {"StartPosition", 1}, {"MaxResultsCount", 2}}, a.ticket));
    EXPECT_EQ(from1, std::vector(expected.begin() + 1, expected.begin() + 3));

    // Around a (position 3) with one row: a alone; with three rows: c, a, e.
    first_ = 3;
    EXPECT_EQ(Page(Call("GetLeaderboardAroundPlayer",
                        {{"StatisticName", "TopScore"}, {"MaxResultsCount", 1}}, a.ticket)),
              std::vector(expected.begin() + 3, expected.begin() + 4));
    first_ = 2;
    EXPECT_EQ(Page(Call("GetLeaderboardAroundPlayer",
                        {{"StatisticName", "TopScore"}, {"MaxResultsCount", 3}}, a.ticket)),
              std::vector(expected.begin() + 2, expected.end()));
    // At the top the page does not run off the start.
    first_ = 0;
    EXPECT_EQ(Page(Call("GetLeaderboardAroundPlayer",
                        {{"StatisticName", "TopScore"}, {"MaxResultsCount", 3}}, d.ticket)),
              std::vector(expected.begin(), expected.begin() + 3));

    // Ranks come back the same after a restart (rebuilt from the store).
    Open();
    EXPECT_EQ(Page(Call("GetLeaderboard", {{"StatisticName", "TopScore"}, {"MaxResultsCount", 100}},
                        a.ticket)),
              expected);
}

TEST_P(Ranks, PlayersWithoutAValueAndUnknownStatisticsGiveEmptyPages) {
    Player a = Login("a"), b = Login("b");
    SetScore(a, "TopScore", 10);
    EXPECT_TRUE(Call("GetLeaderboardAroundPlayer", {{"StatisticName", "TopScore"}}, b.ticket)
                    .data()["Leaderboard"]
                    .empty());
    EXPECT_TRUE(Call("GetLeaderboard", {{"StatisticName", "Nothing"}}, b.ticket)
                    .data()["Leaderboard"]
                    .empty());
    EXPECT_TRUE(
        Call("GetLeaderboard", {{"StatisticName", "TopScore"}, {"StartPosition", 5}}, b.ticket)
            .data()["Leaderboard"]
            .empty());
}

// Each statistic is a board held in memory and loaded at every start, so players post only the
// title's: an unknown name refuses the whole call, naming the entry. One the operator adds is
// taken at once.
TEST_P(Ranks, OnlyTheTitlesStatisticsAreTaken) {
    Player a = Login("a");
    Answer r = Call("UpdatePlayerStatistics",
                    {{"Statistics",
                      {{{"StatisticName", "TopScore"}, {"Value", 5}},
                       {{"StatisticName", "Board17"}, {"Value", 1}}}}},
                    a.ticket);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.code(), 1000);
    EXPECT_TRUE(r.body["errorDetails"].contains("Statistics[1].StatisticName")) << r.body.dump();
    EXPECT_TRUE(Call("GetLeaderboard", {{"StatisticName", "TopScore"}}, a.ticket)
                    .data()["Leaderboard"]
                    .empty());

    service().admin().ImportTitle(R"({"statistics": {"Distance": {"aggregation": "Sum"}}})");
    SetScore(a, "Distance", 3);
    SetScore(a, "Distance", 4);
    EXPECT_EQ(Call("GetLeaderboard", {{"StatisticName", "Distance"}}, a.ticket)
                  .data()["Leaderboard"][0]["StatValue"],
              7);
    SetScore(a, "Coin", 1);  // the game's own two stay whatever the title lists
}

TEST_P(Ranks, FriendLeaderboardRanksThePlayerAndTheFriendsOnly) {
    Player a = Login("a"), b = Login("b"), c = Login("c"), stranger = Login("s");
    SetScore(a, "TopScore", 50);
    SetScore(b, "TopScore", 70);
    SetScore(c, "TopScore", 60);
    SetScore(stranger, "TopScore", 1000);
    Call("UpdateUserTitleDisplayName", {{"DisplayName", "Bea"}}, b.ticket);
    ASSERT_EQ(Call("AddFriend", {{"FriendPlayFabId", b.id}}, a.ticket).status, 200);
    ASSERT_EQ(Call("AddFriend", {{"FriendPlayFabId", c.id}}, a.ticket).status, 200);
    Answer page = Call("GetFriendLeaderboard", {{"StatisticName", "TopScore"}}, a.ticket);
    EXPECT_EQ(Page(page),
              (std::vector<std::pair<std::string, int>>{{b.id, 70}, {c.id, 60}, {a.id, 50}}));
    EXPECT_EQ(page.data()["Leaderboard"][0]["DisplayName"], "Bea");
    // Friendship is one-way: b's friend page holds b alone.
    EXPECT_EQ(Call("GetFriendLeaderboard", {{"StatisticName", "TopScore"}}, b.ticket)
                  .data()["Leaderboard"]
                  .size(),
              1u);
}

TEST_P(Ranks, BannedPlayersCannotPostScores) {
    Player a = Login("a");
    ASSERT_TRUE(service().admin().Ban(a.id));
    Answer r = Call("UpdatePlayerStatistics",
                    {{"Statistics", {{{"StatisticName", "TopScore"}, {"Value", 10}}}}}, a.ticket);
    EXPECT_EQ(r.code(), 1002);
    // The login still works, so the game can read the ban list and tell the player.
    EXPECT_EQ(Login("a").id, a.id);
    EXPECT_TRUE(Call("GetAccountInfo", json::object(), a.ticket)
                    .data()["AccountInfo"]["TitleInfo"]["isBanned"]
                    .get<bool>());
    ASSERT_TRUE(service().admin().Unban(a.id));
    SetScore(a, "TopScore", 10);
}

TEST_P(Ranks, BannedPlayersAreLeftOffEveryBoardWhileBanned) {
    std::vector<Player> p;
    for (int i = 0; i < 5; ++i) {
        p.push_back(Login("p" + std::to_string(i)));
        SetScore(p.back(), "TopScore", 100 - 10 * i);
    }
    ASSERT_EQ(Call("AddFriend", {{"FriendPlayFabId", p[1].id}}, p[0].ticket).status, 200);
    ASSERT_TRUE(service().admin().Ban(p[1].id));
    ASSERT_TRUE(service().admin().Ban(p[3].id));
    using Rows = std::vector<std::pair<std::string, int>>;
    auto top = [&](int start, int count) {
        first_ = static_cast<size_t>(start);
        return Page(Call(
            "GetLeaderboard",
            {{"StatisticName", "TopScore"}, {"StartPosition", start}, {"MaxResultsCount", count}},
            p[0].ticket));
    };
    EXPECT_EQ(top(0, 10), (Rows{{p[0].id, 100}, {p[2].id, 80}, {p[4].id, 60}}));
    EXPECT_EQ(top(1, 1), (Rows{{p[2].id, 80}}));  // the places close up
    EXPECT_EQ(top(2, 5), (Rows{{p[4].id, 60}}));
    // Around the third player: the second row of the closed-up board, no banned rows.
    Answer around = Call("GetLeaderboardAroundPlayer",
                         {{"StatisticName", "TopScore"}, {"MaxResultsCount", 3}}, p[2].ticket);
    bool found = false;
    for (auto& r : around.data()["Leaderboard"]) {
        EXPECT_NE(r["PlayFabId"], p[1].id);
        EXPECT_NE(r["PlayFabId"], p[3].id);
        if (r["PlayFabId"] == p[2].id) {
            found = true;
            EXPECT_EQ(r["Position"], 1);
        }
    }
    EXPECT_TRUE(found) << around.body.dump();
    first_ = 0;
    EXPECT_EQ(Page(Call("GetFriendLeaderboard", {{"StatisticName", "TopScore"}}, p[0].ticket)),
              (Rows{{p[0].id, 100}}));
    // The scores stay stored: lifting the ban brings them back.
    ASSERT_TRUE(service().admin().Unban(p[1].id));
    EXPECT_EQ(top(0, 2), (Rows{{p[0].id, 100}, {p[1].id, 90}}));
}

// A top page may be answered from the one kept for the same board and window: every change to
// what it shows — a score on its board, a display name, a ban, the day — shows at once, and a
// change elsewhere leaves it as it was.
TEST_P(Ranks, ATopPageShowsEveryChangeToItsRowsAtOnce) {
    std::vector<Player> p;
    for (int i = 0; i < 3; ++i) {
        p.push_back(Login("p" + std::to_string(i)));
        SetScore(p.back(), "TopScore", 300 - 100 * i);
    }
    auto top = [&] {
        return Call("GetLeaderboard",
                    {{"StatisticName", "TopScore"}, {"StartPosition", 0}, {"MaxResultsCount", 3}},
                    p[0].ticket)
            .data();
    };
    using Rows = std::vector<std::pair<std::string, int>>;
    const json first = top();
    EXPECT_EQ(Page(Answer{200, {{"data", first}}}),
              (Rows{{p[0].id, 300}, {p[1].id, 200}, {p[2].id, 100}}));
    EXPECT_EQ(top(), first);
    SetScore(p[1], "Coin", 5);  // another board
    EXPECT_EQ(top(), first);

    SetScore(p[2], "TopScore", 400);
    EXPECT_EQ(Page(Answer{200, {{"data", top()}}}),
              (Rows{{p[2].id, 400}, {p[0].id, 300}, {p[1].id, 200}}));
    ASSERT_EQ(Call("UpdateUserTitleDisplayName", {{"DisplayName", "Pilot"}}, p[1].ticket).status,
              200);
    EXPECT_EQ(top()["Leaderboard"][2].value("DisplayName", ""), "Pilot");
    ASSERT_TRUE(service().admin().Ban(p[0].id));
    EXPECT_EQ(Page(Answer{200, {{"data", top()}}}), (Rows{{p[2].id, 400}, {p[1].id, 200}}));
    ASSERT_TRUE(service().admin().Unban(p[0].id));
    EXPECT_EQ(Page(Answer{200, {{"data", top()}}}),
              (Rows{{p[2].id, 400}, {p[0].id, 300}, {p[1].id, 200}}));
    // Asked for with profiles, the same window is written afresh, each row with its profile.
    json profiled = Call("GetLeaderboard",
                         {{"StatisticName", "TopScore"},
                          {"MaxResultsCount", 3},
                          {"ProfileConstraints", {{"ShowDisplayName", true}}}},
                         p[0].ticket)
                        .data();
    EXPECT_EQ(profiled["Leaderboard"][2]["Profile"].value("DisplayName", ""), "Pilot");
    EXPECT_FALSE(top()["Leaderboard"][2].contains("Profile"));

    // The day's board without a version is today's: the next day, another (empty) board.
    auto daily = [&] {
        return Call("GetLeaderboard", {{"StatisticName", "DailyScore"}, {"MaxResultsCount", 3}},
                    p[0].ticket)
            .data();
    };
    const json today = daily();
    Advance(std::chrono::hours(24));
    p[0] = Login("p0");  // the day outlived the session
    const json tomorrow = daily();
    EXPECT_EQ(tomorrow["Version"].get<int64_t>(), today["Version"].get<int64_t>() + 1);

    // Whatever was kept, a restart (every page written afresh) answers the same.
    const json kept = top();
    Open();
    EXPECT_EQ(top(), kept);
}

TEST_P(Ranks, ConcurrentWritesAndReadsLeaveRanksThatMatchTheStore) {
    std::vector<Player> players;
    for (int i = 0; i < 8; ++i) players.push_back(Login("p" + std::to_string(i)));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < players.size(); ++t)
        threads.emplace_back([&, t] {
            std::mt19937 rng(static_cast<unsigned>(t));
            for (int i = 0; i < 40; ++i) {
                json body = {
                    {"Statistics",
                     {{{"StatisticName", "Coin"}, {"Value", static_cast<int>(rng() % 20)}},
                      {{"StatisticName", "TopScore"}, {"Value", static_cast<int>(rng() % 500)}}}}};
                service().Handle(Request{"UpdatePlayerStatistics", body.dump(), players[t].ticket,
                                         "application/json", ""});
                service().Handle(Request{"GetLeaderboardAroundPlayer",
                                         R"({"StatisticName":"Coin","MaxResultsCount":3})",
                                         players[t].ticket, "application/json", ""});
                service().Handle(Request{"GetLeaderboard",
                                         R"({"StatisticName":"Coin","MaxResultsCount":100})",
                                         players[t].ticket, "application/json", ""});
            }
        });
    for (auto& t : threads) t.join();
    auto page = [&](const char* stat) {
        return Call("GetLeaderboard", {{"StatisticName", stat}, {"MaxResultsCount", 100}},
                    players[0].ticket)
            .data()["Leaderboard"];
    };
    json coin = page("Coin"), top = page("TopScore");
    EXPECT_EQ(coin.size(), players.size());
    Open();  // ranks rebuilt from what the store committed
    EXPECT_EQ(page("Coin"), coin);
    EXPECT_EQ(page("TopScore"), top);
}

// Writers hand rows over after their commits, in whatever order their threads run.
TEST(RankIndex, IgnoresARowOlderThanTheOneItHolds) {
    auto ranks = dorvik::server::MakeMemoryRanks();
    ranks->Set("TopScore", 5, 100, 10);
    ranks->Set("TopScore", 5, 50, 9);  // committed before the row above, arriving after it
    ASSERT_EQ(ranks->Range("TopScore", 0, 10).size(), 1u);
    EXPECT_EQ(ranks->Range("TopScore", 0, 10)[0].value, 100);
    ranks->Set("TopScore", 5, 70, 11);
    EXPECT_EQ(ranks->Range("TopScore", 0, 10)[0].value, 70);
}

// The rank structure against a sorted vector, over enough players to split and merge blocks.
TEST(LeaderboardStructure, AgreesWithASortedListUnderRandomChanges) {
    Leaderboard board;
    std::map<uint64_t, RankEntry> truth;
    std::mt19937_64 rng(7);
    int64_t seq = 0;
    auto check = [&] {
        std::vector<RankEntry> sorted;
        for (auto& [id, e] : truth) sorted.push_back(e);
        std::sort(sorted.begin(), sorted.end(), [](const RankEntry& x, const RankEntry& y) {
            if (x.value != y.value) return x.value > y.value;
            if (x.seq != y.seq) return x.seq < y.seq;
            return x.player < y.player;
        });
        ASSERT_EQ(board.size(), sorted.size());
        for (size_t i = 0; i < sorted.size(); i += 1 + rng() % 97)
            ASSERT_EQ(board.Rank(sorted[i].player), i);
        size_t start = sorted.empty() ? 0 : rng() % sorted.size();
        auto page = board.Range(start, 100);
        ASSERT_EQ(page.size(), std::min<size_t>(100, sorted.size() - start));
        for (size_t i = 0; i < page.size(); ++i)
            ASSERT_EQ(page[i].player, sorted[start + i].player);
    };
    for (int round = 0; round < 6; ++round) {
        for (int i = 0; i < 4000; ++i) {
            uint64_t id = 1 + rng() % 3000;
            if (rng() % 5 == 0) {
                board.Remove(id);
                truth.erase(id);
            } else {
                int32_t value = static_cast<int32_t>(rng() % 50);  // many ties
                board.Set(id, value, ++seq);
                truth[id] = {value, seq, id};
            }
        }
        check();
        if (round == 2) {
            std::vector<RankEntry> all;
            for (auto& [id, e] : truth) all.push_back(e);
            board.Build(all);
            check();
        }
    }
    EXPECT_FALSE(board.Rank(999999).has_value());
    EXPECT_FALSE(board.Rank(0).has_value());
}

CORE_TEST_ON_BOTH_STORES(Ranks);

}  // namespace
}  // namespace core_test
